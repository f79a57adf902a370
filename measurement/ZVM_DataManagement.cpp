#include "measurement/ZVM_DataManagement.h"

#include "diagnostics/LogUnit.h"
#include "measurement/ZVM_NumberTexts.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

constexpr double OutOfRangePhaseModes = 99999999.999;
constexpr double OutOfRangeRawMode = 999999999.999;
constexpr double RawFallbackFrequ = 1000.0;

// Decimals of a raw-mode value by the binary order of the frequency in kHz.
constexpr int RawDecimals[16] = {11, 11, 11, 11, 10, 10, 10, 9, 9, 9, 8, 8, 8, 7, 7, 7};

// Reads a number text with the given decimal separator without building a
// temporary string; false when it is not a finite number.
bool ReadFloat(std::string_view text, char sep, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    char buf[64];
    if (text.empty() || text.size() >= sizeof buf)
        return false;
    size_t n = 0;
    for (char c : text) {
        if (c == sep)
            c = '.';
        else if (c == '.' || c == ',')
            return false;
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
        buf[n++] = c;
    }
    const char* first = buf;
    if (*first == '+')
        ++first;
    double v = 0;
    auto [p, ec] = std::from_chars(first, buf + n, v);
    if (ec != std::errc() || p != buf + n || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

uint32_t ReadHex(std::string_view text)
{
    uint32_t v = 0;
    for (char c : text) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else
            throw EConvertError("'$" + std::string(text) + "' is not a valid integer value");
        v = v * 16 + d;
    }
    return v;
}

} // namespace

TZVM_DataManagement::TZVM_DataManagement()
{
    MarkerDefault = " ";
    Clear();
}

TZVM_DataManagement::~TZVM_DataManagement()
{
    for (int kind = 0; kind < LogKinds; ++kind)
        StopLog(kind);
}

int32_t TZVM_DataManagement::GetMaxKanal()
{
    return MaxKanal;
}

void TZVM_DataManagement::Clear()
{
    TQZ_DataManagement::Clear();
    TQZ_DataLock guard(*this);
    ReCenterRequest = false;
    Nom_Frequ_.fill(NomFrequNotTaken);
    AvgFrequ.fill(0.0);
    RingIndex = 0;
    PendingCount = 0;
    GraphColumn = 0;
    Marker = MarkerDefault;
    FDICount = 0;
    DisplayText.clear();
    ReportText.clear();
    KnownFrequ.fill(0.0);
    PhaseRefPending.fill(false);
    lossPending_ = false;
    if (reportSink_)
        reportSink_->DataCleared();
}

void TZVM_DataManagement::ReportsDiscarded()
{
    TQZ_DataLock guard(*this);
    // Gates passed that no report tells of: no frequency across them, and the
    // live analysis marks a loss.
    TQZ_DataManagement::ReportsDiscarded();
    lossPending_ = true;
}

void TZVM_DataManagement::SetValueHeader(uint16_t aHeader)
{
    TQZ_DataLock guard(*this);
    // The first report of a run with the overflow bit follows lost reports,
    // and so does a report after one that was dropped (its header was set,
    // its end never came).
    const bool overflow = (aHeader & HeaderOverflowBit) != 0;
    if ((overflow && !overflowRun_) || reportOpen_)
        lossPending_ = true;
    overflowRun_ = overflow;
    reportOpen_ = true;
    const uint8_t old = ValueHeader.Mode;
    const int32_t oldInterval = ValueHeader.IntervalMs;
    TQZ_DataManagement::SetValueHeader(aHeader);
    const bool first = !headerApplied_;
    headerApplied_ = true;
    const uint8_t mode = ValueHeader.Mode;
    // Every change of mode starts frequency afresh: the previous phase may be
    // stale (frequency or phase-difference modes in between) or of another
    // kind altogether (raw counter phase). A change of gate interval likewise
    // leaves the time since the previous phase unknown.
    bool suppress = false;
    if (mode != old) {
        Logger.Log("DataManagement: Moduswechsel alt=" + IntToStr(old) + ", neu=" + IntToStr(mode));
        suppress = true;
    } else if (ValueHeader.IntervalMs != oldInterval && !first) {
        Logger.Log("DataManagement: Intervallwechsel alt=" + IntToStr(oldInterval) +
                   " ms, neu=" + IntToStr(ValueHeader.IntervalMs) + " ms");
        suppress = true;
    }
    if (suppress) {
        SuppressFirstFrequency = true;
        Logger.Log("SuppressFirstFrequency wird true gesetzt");
    }
}

void TZVM_DataManagement::AddValueString(std::string_view aValue, int32_t Kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.AddValueString: Kanal ", Kanal, 1, MaxKanal);
    try {
        switch (ValueHeader.Mode) {
        case 0:
        case 1:
            PhaseProcedure(aValue, Kanal);
            break;
        case 2:
        case 3:
            FrequencyProcedure(aValue, Kanal);
            break;
        case 4:
        case 5:
            PhaseDifferenceProcedure(aValue, Kanal);
            break;
        default:
            break;
        }
        LastKanal = Kanal;
    } catch (const std::exception& e) {
        Logger.LogError("DataManagement.AddValueString Exception(" + ExceptionClassName(e) +
                        "): " + e.what());
        Logger.Log("aValue=" + std::string(aValue) + ", Kanal=" + IntToStr(Kanal));
        Logger.Log("ValueHeader.Mode=" + IntToStr(ValueHeader.Mode));
        throw;
    }
}

void TZVM_DataManagement::PhaseProcedure(std::string_view S, int K)
{
    const int R = RingIndex;
    const bool sff = SuppressFirstFrequency;
    ValueText[K].assign(S);
    line_.assign("\r\n");
    line_.append(S);
    line_.append(" Pd");

    int D = 0;
    CurValue[K] = SplitValue(S, FormatSettings.DecimalSeparator, D);
    if (sff)
        Frequ[K] = 0.0;
    else
        FrequencyFromPhase(K);
    PrevValue[K] = CurValue[K];
    ConvValue[K] = CurValue[K];
    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, true, !sff);
    const bool inRange = RangeCheck(K, OutOfRangePhaseModes);
    AppendFrequencyColumn(line_, Frequ[K], D, !inRange);
    FinishPhaseLine(K, D, sff);
}

// Steps shared by the phase and raw-data procedures once the frequency column
// is in the line: frequency text, nominal and average, combination, re-center
// and the phase difference that completes the line.
void TZVM_DataManagement::FinishPhaseLine(int K, int D, bool sff)
{
    const int R = RingIndex;
    FrequText[K].clear();
    if (!sff) {
        AppendFrequText(FrequText[K], Frequ[K]);
        NominalAndAverage(K);
        LinearCombination(K);
    }
    if (ReCenterRequest)
        ReCenterNominal(K);
    TSplitValue X;
    if (PhaseDifference(K, X)) {
        PhaDiffRing[K][R] = AsDouble(X);
        PhaseText(PhaDiffText[K], X, D);
    } else {
        PhaDiffRing[K][R] = std::numeric_limits<double>::quiet_NaN();
        PhaseMarker(PhaDiffText[K], D);
    }
    line_.append(" |");
    line_.append(PhaDiffText[K]);
    line_.append(" Pd");
    LineText[K].assign(line_);
}

void TZVM_DataManagement::FrequencyProcedure(std::string_view S, int K)
{
    const int R = RingIndex;
    double kHz = 0;
    if (ReadFloat(S, FormatSettings.DecimalSeparator, kHz)) {
        double f = kHz * 1000.0;
        if (f < 4000.0)
            f = 4000.0;
        if (f > 131072000.0)
            f = 131072000.0;
        Frequ[K] = f;
    } else {
        Frequ[K] = 0.0;
    }
    FrequText[K].clear();
    AppendFrequText(FrequText[K], Frequ[K]);
    line_.assign("\r\n     ");
    line_.append(FrequText[K]);
    line_.append(" Hz |        ");

    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, false, Frequ[K] > 0.0);
    NominalAndAverage(K);
    if (ReCenterRequest)
        ReCenterNominal(K);
    LinearCombination(K);

    AppendSignedExponent(line_, RelativeOffset(FrequConvRing[K][R], Nom_Frequ_[K]),
                         FormatSettings.DecimalSeparator);
    line_.append("    |");
    LineText[K].assign(line_);
}

void TZVM_DataManagement::PhaseDifferenceProcedure(std::string_view S, int K)
{
    PhaDiffText[K].assign(S);
    line_.assign("\r\n");
    line_.append(S);
    line_.append(" Pd |");
    LineText[K].assign(line_);
    int D = 0;
    PhaDiffRing[K][RingIndex] = AsDouble(SplitValue(S, FormatSettings.DecimalSeparator, D));
}

void TZVM_DataManagement::AddRawData(std::string_view aItem, int32_t Kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.AddRawData: Kanal ", Kanal, 1, MaxKanal);
    const int K = Kanal;
    const int R = RingIndex;
    const bool sff = SuppressFirstFrequency;
    LastKanal = K;
    if (aItem.size() < 14)
        throw EConvertError("'" + std::string(aItem) + "' is not a valid raw data item");
    const uint32_t T3 = ReadHex(aItem.substr(0, 4));
    uint32_t T2 = ReadHex(aItem.substr(5, 4));
    uint32_t T1 = ReadHex(aItem.substr(10, 4));
    line_.assign("\r\n ");
    AppendHex4(line_, T3);
    line_.push_back(' ');
    AppendHex4(line_, T2);
    line_.push_back(' ');
    AppendHex4(line_, T1);
    line_.append(" |   ");

    // T1 counts with 17 bits; its top bit travels in bit 13 of T2.
    T1 += (T2 & 0x2000u) * 8u;
    T2 &= 0x1FFFu;
    if (LastT1[K] >= static_cast<int32_t>(T1))
        T1Wraps[K] += 131072;
    LastT1[K] = static_cast<int32_t>(T1);

    // T2 - T3/8192 is the time from the gate to the edge in 100 ns; times the
    // frequency of the previous report it is the phase in periods.
    const double elapsed = static_cast<double>(T2) - static_cast<double>(T3) / 8192.0;
    CurValue[K] = Normalize({T1Wraps[K], static_cast<double>(T1) - elapsed * Frequ[K] / 1e7});
    bool measured = !sff;
    if (sff) {
        Frequ[K] = RawFallbackFrequ;
    } else {
        FrequencyFromPhase(K);
        if (!std::isfinite(Frequ[K])) {
            Frequ[K] = RawFallbackFrequ;
            measured = false;
        }
    }
    PrevValue[K] = CurValue[K];

    double kHz = std::floor(std::fabs(Frequ[K]) / 1000.0);
    if (!(kHz >= 1.0))
        kHz = 1.0;
    double order = std::floor(std::log2(kHz));
    if (order > 15.0)
        order = 15.0;
    const int D = RawDecimals[static_cast<int>(order)];

    PhaseText(ValueText[K], CurValue[K], D);
    line_.append(ValueText[K]);
    ConvValue[K] = CurValue[K];
    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, true, measured);
    if (sff)
        AppendFrequencyColumn(line_, Frequ[K], D, true);
    else
        AppendFrequencyColumn(line_, Frequ[K], D, !RangeCheck(K, OutOfRangeRawMode));
    FinishPhaseLine(K, D, sff);
}

bool TZVM_DataManagement::AddFDIData(std::string_view aReport)
{
    int32_t count;
    bool changed;
    {
        TQZ_DataLock guard(*this);
        std::string_view payload = aReport.size() > 5 ? aReport.substr(5) : std::string_view();
        // The text goes into every log record as its digital-input column:
        // never more than the cards taken, never a line break.
        while (!payload.empty() && static_cast<unsigned char>(payload.back()) < 33)
            payload.remove_suffix(1);
        FDIText.assign(payload.substr(0, MaxFDICards * 9));
        int32_t N = static_cast<int32_t>(FDIText.size() / 9);
        if (N > MaxFDICards)
            N = MaxFDICards;
        for (int32_t k = 1; k <= N; ++k)
            FDIRing[k][RingIndex] = ReadHex(std::string_view(FDIText).substr(9 * (k - 1) + 1, 8));
        changed = N != FDICount;
        FDICount = N;
        count = N;
    }
    if (changed)
        FDICountChanged(count);
    return true;
}

void TZVM_DataManagement::FDICountChanged(int32_t aCount)
{
    Logger.Log("DataManagement: FDICount=" + IntToStr(aCount));
    if (OnFDICount)
        OnFDICount(aCount);
}

void TZVM_DataManagement::ReSync(std::string_view aText)
{
    TQZ_DataLock guard(*this);
    std::string line = "\r\n";
    line.append(aText);
    if (Loggers[0])
        Loggers[0]->WriteLine(line);
    if (Loggers[2])
        Loggers[2]->WriteLine(line);
    if (Loggers[1] && !SuppressFirstFrequency)
        Loggers[1]->WriteLine(line);
    lossPending_ = true;
    TQZ_DataManagement::ReSync(aText);
}

void TZVM_DataManagement::SetMarker(const std::string& aText)
{
    TQZ_DataLock guard(*this);
    Marker = aText;
}

void TZVM_DataManagement::SetMarkerDefault(const std::string& aText)
{
    TQZ_DataLock guard(*this);
    if (aText != MarkerDefault && Marker == MarkerDefault)
        Marker = aText;
    MarkerDefault = aText;
}

void TZVM_DataManagement::SetFrequConvMode(uint8_t mode)
{
    TQZ_DataLock guard(*this);
    FrequConvMode = mode;
}

uint8_t TZVM_DataManagement::GetFrequConvMode()
{
    TQZ_DataLock guard(*this);
    return FrequConvMode;
}

void TZVM_DataManagement::SetLost(int32_t lost)
{
    TQZ_DataLock guard(*this);
    Lost = lost;
}

int32_t TZVM_DataManagement::GetLost()
{
    TQZ_DataLock guard(*this);
    return Lost;
}

void TZVM_DataManagement::SetReportSink(TZVM_ReportSink* sink)
{
    TQZ_DataLock guard(*this);
    reportSink_ = sink;
}

// Hands the values of the report being ended to the report sink; called by
// EndReport before it clears the report's flags.
void TZVM_DataManagement::NotifyReportSink()
{
    const bool loss = lossPending_;
    lossPending_ = false;
    reportOpen_ = false;
    if (!reportSink_)
        return;
    TZVM_ReportValues& v = sinkValues_;
    v.LossBefore = loss;
    const uint8_t mode = ValueHeader.Mode;
    v.Mode = mode;
    v.IntervalMs = ValueHeader.IntervalMs;
    v.Channels = LastKanal;
    v.ReCentered = ReCenterRequest;
    const bool phaseModes = mode <= 1 || mode == 6;
    const bool frequModes = mode == 2 || mode == 3;
    const int R = RingIndex;
    for (int K = 1; K <= LastKanal && K <= MaxKanal; ++K) {
        auto& c = v.Ch[static_cast<size_t>(K)];
        const double f = Frequ[K];
        c.Phase = CurValue[K];
        c.Frequ = f;
        // A suppressed frequency is 0 (phase modes) or 1000 (raw data),
        // both below the range.
        const bool inRange = f > 4000.0 && f < 131072000.0;
        if (phaseModes)
            c.FrequValid = inRange && f != OutOfRangePhaseModes && f != OutOfRangeRawMode;
        else
            c.FrequValid = frequModes && inRange;
        c.PhaDiff = frequModes ? 0.0 : PhaDiffRing[K][R];
        c.NomFrequ = Nom_Frequ_[K] == NomFrequNotTaken ? 0.0 : Nom_Frequ_[K];
    }
    reportSink_->ReportStored(v);
}

void TZVM_DataManagement::SetReportLogSink(TQZ_ReportLogSink sink)
{
    TQZ_DataLock guard(*this);
    reportLogSink_ = std::move(sink);
}
