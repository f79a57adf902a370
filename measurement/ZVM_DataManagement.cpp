#include "measurement/ZVM_DataManagement.h"

#include "diagnostics/LogUnit.h"
#include "measurement/ZVM_FrequencyRange.h"
#include "measurement/ZVM_NumberTexts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double OutOfRangePhaseModes = 99999999.999;
constexpr double OutOfRangeRawMode = 999999999.999;
constexpr double RawFallbackFrequ = 1000.0;

// Decimals of a raw-mode value by the binary order of the frequency in kHz.
constexpr int RawDecimals[16] = {11, 11, 11, 11, 10, 10, 10, 9, 9, 9, 8, 8, 8, 7, 7, 7};

// Reads [+][-]digits[sep digits] in integer arithmetic, as ReadFloat below
// would with from_chars; false for any other form (exponent, no digits,
// more than 19 digits on either side): ReadFloat decides those.
bool ReadDecimal(std::string_view text, char sep, double& value)
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && *p == '+')
        ++p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    // The integer part and the fraction, up to 19 digits each.
    std::string_view head(p, static_cast<size_t>(end - p)), tail;
    if (const size_t at = head.find(sep); at != std::string_view::npos) {
        tail = head.substr(at + 1);
        head = head.substr(0, at);
    }
    uint64_t whole = 0, fraction = 0;
    const int decimals = static_cast<int>(tail.size());
    if (head.size() + tail.size() == 0 || !ReadDigits(head, whole) || !ReadDigits(tail, fraction))
        return false;
    // ReadDigits took at most 19 decimals.
    double v;
    if (!DecimalPartsValue(whole, fraction, decimals, v))
        return false;
    value = negative ? -v : v;
    return true;
}

// Reads a number text with the given decimal separator without building a
// temporary string; false when it is not a finite number.
bool ReadFloat(std::string_view text, char sep, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (ReadDecimal(text, sep, value))
        return true;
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

// Value of each character as a hexadecimal digit; 16 for any other.
constexpr auto HexValues = [] {
    std::array<uint8_t, 256> v{};
    v.fill(16);
    for (int c = 0; c < 10; ++c)
        v['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c)
        v['A' + c] = v['a' + c] = static_cast<uint8_t>(10 + c);
    return v;
}();

uint32_t ReadHex(std::string_view text)
{
    uint32_t v = 0;
    for (char c : text) {
        const uint32_t d = HexValues[static_cast<unsigned char>(c)];
        if (d > 15)
            throw EConvertError("'$" + std::string(text) + "' is not a valid integer value");
        v = v * 16 + d;
    }
    return v;
}

// floor(log2(kHz)) for a whole number of kHz, within 0..15 (the rows of
// RawDecimals): the bit length by a bit scan, as log2 gives it for every
// whole number below 2^16.
int RawOrder(double kHz)
{
    if (!(kHz >= 2.0))
        return 0;
    if (kHz >= 65536.0)
        return 15;
    return 63 - __builtin_clzll(static_cast<uint64_t>(kHz));
}

} // namespace

TZVM_DataManagement::TZVM_DataManagement()
{
    MarkerDefault = " ";
    // The writers' errors are the data object's errors.
    logs_.OnError = [this](const std::string& message) {
        if (OnError)
            OnError(message);
    };
    receivers_ = {&logs_, &reportLog_};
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
    table_.Clear();
    ReportText.clear();
    Report.clear();
    reportTextStale_ = false;
    KnownFrequ.fill(0.0);
    sinceLast_.fill(-1);
    lineBreak_.fill(TQZ_Break::FirstReport);
    stepFrequ_.fill(0.0);
    recordReady_ = false;
    std::lock_guard receivers(receiversMutex_);
    for (TZVM_ReportSink* r : receivers_)
        r->DataCleared();
}

void TZVM_DataManagement::SetValueHeader(uint16_t aHeader)
{
    TQZ_DataLock guard(*this);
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
    if (mode != old) {
        Logger.Log("DataManagement: Moduswechsel alt=" + IntToStr(old) + ", neu=" + IntToStr(mode));
        MarkBreak(first ? TQZ_Break::FirstReport : TQZ_Break::ModeChange);
    } else if (ValueHeader.IntervalMs != oldInterval && !first) {
        Logger.Log("DataManagement: Intervallwechsel alt=" + IntToStr(oldInterval) +
                   " ms, neu=" + IntToStr(ValueHeader.IntervalMs) + " ms");
        MarkBreak(TQZ_Break::GateChange);
    }
}

void TZVM_DataManagement::AddValueString(std::string_view aValue, int32_t Kanal)
{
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
    ValueText[K].assign(S);

    int D = 0;
    CurValue[K] = SplitValue(S, FormatSettings.DecimalSeparator, D);
    const bool hadPhase = HadValue(K);
    TQZ_Continuity& line = TakeLine(K);
    // The step is looked at even across a break: it may tell how many gates
    // the break spans.
    const double stepFrequ = FrequencyFromPhase(K);
    const bool measured = hadPhase && CheckPhaseStep(K, stepFrequ, line);
    const bool sff = !measured;
    Frequ[K] = measured ? stepFrequ : 0.0;
    PrevValue[K] = CurValue[K];
    ConvValue[K] = CurValue[K];
    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, true, !sff);
    if (sff)
        FrequConvRing[K][R] = std::numeric_limits<double>::quiet_NaN(); // nothing to draw
    const bool inRange = RangeCheck(K, OutOfRangePhaseModes);
    TZVM_DisplayTable::TLine& shown = table_.Next(K);
    shown.Frequ = Frequ[K];
    shown.Decimals = D;
    shown.Dashed = !inRange;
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
        TZVM_DisplayTable::AppendFrequText(FrequText[K], Frequ[K], FormatSettings.DecimalSeparator);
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
}

void TZVM_DataManagement::FrequencyProcedure(std::string_view S, int K)
{
    const int R = RingIndex;
    double kHz = 0;
    if (ReadFloat(S, FormatSettings.DecimalSeparator, kHz)) {
        double f = kHz * 1000.0;
        f = std::clamp(f, LowestCounterFrequ, HighestCounterFrequ);
        Frequ[K] = f;
    } else {
        Frequ[K] = 0.0;
    }
    // Each gate's frequency is measured on its own: a break costs none.
    TakeLine(K);
    FrequText[K].clear();
    TZVM_DisplayTable::AppendFrequText(FrequText[K], Frequ[K], FormatSettings.DecimalSeparator);

    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, false, Frequ[K] > 0.0);
    NominalAndAverage(K);
    if (ReCenterRequest)
        ReCenterNominal(K);
    LinearCombination(K);
    table_.Next(K).Offset = RelativeOffset(FrequConvRing[K][R], Nom_Frequ_[K]);
}

void TZVM_DataManagement::PhaseDifferenceProcedure(std::string_view S, int K)
{
    TakeLine(K);
    PhaDiffText[K].assign(S);
    int D = 0;
    PhaDiffRing[K][RingIndex] = AsDouble(SplitValue(S, FormatSettings.DecimalSeparator, D));
}

void TZVM_DataManagement::AddRawData(std::string_view aItem, int32_t Kanal)
{
    CheckRange("DataManagement.AddRawData: Kanal ", Kanal, 1, MaxKanal);
    const int K = Kanal;
    const int R = RingIndex;
    LastKanal = K;
    if (aItem.size() < 14)
        throw EConvertError("'" + std::string(aItem) + "' is not a valid raw data item");
    const uint32_t T3 = ReadHex(aItem.substr(0, 4));
    uint32_t T2 = ReadHex(aItem.substr(5, 4));
    uint32_t T1 = ReadHex(aItem.substr(10, 4));
    TZVM_DisplayTable::TLine& shown = table_.Next(K);
    shown.T3 = static_cast<uint16_t>(T3);
    shown.T2 = static_cast<uint16_t>(T2);
    shown.T1 = static_cast<uint16_t>(T1);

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
    // The derived phase wraps every 131072 periods: its step says nothing
    // about lost gates, so only the reports' own verdict counts.
    const bool sff = !TakeLine(K).Continuous();
    bool measured = !sff;
    if (sff) {
        Frequ[K] = RawFallbackFrequ;
    } else {
        Frequ[K] = FrequencyFromPhase(K);
        if (!std::isfinite(Frequ[K])) {
            Frequ[K] = RawFallbackFrequ;
            measured = false;
        }
    }
    PrevValue[K] = CurValue[K];

    const int D = RawDecimals[RawOrder(std::floor(std::fabs(Frequ[K]) / 1000.0))];

    PhaseText(ValueText[K], CurValue[K], D);
    ConvValue[K] = CurValue[K];
    FrequConvRing[K][R] = Frequ[K];
    FrequencyConversion(K, true, measured);
    if (!measured)
        FrequConvRing[K][R] = std::numeric_limits<double>::quiet_NaN(); // nothing to draw
    shown.Frequ = Frequ[K];
    shown.Decimals = D;
    shown.Dashed = sff || !RangeCheck(K, OutOfRangeRawMode);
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
    std::string line = "\r\n";
    line.append(aText);
    bool suppressed;
    {
        TQZ_DataLock guard(*this);
        suppressed = SuppressFirstFrequency();
        TQZ_DataManagement::ReSync(aText);
    }
    // The free line goes to the files outside the lock, like the records.
    std::lock_guard receivers(receiversMutex_);
    for (TZVM_ReportSink* r : receivers_)
        r->FreeLine(line, suppressed);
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

void TZVM_DataManagement::SetLost(int32_t lost)
{
    TQZ_DataLock guard(*this);
    Lost = lost;
}

void TZVM_DataManagement::AddReceiver(TZVM_ReportSink* sink)
{
    if (!sink)
        return;
    std::lock_guard receivers(receiversMutex_);
    if (std::find(receivers_.begin(), receivers_.end(), sink) == receivers_.end())
        receivers_.push_back(sink);
}

void TZVM_DataManagement::RemoveReceiver(TZVM_ReportSink* sink)
{
    std::lock_guard receivers(receiversMutex_);
    // The data object's own receivers stay.
    if (sink == &logs_ || sink == &reportLog_)
        return;
    receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), sink), receivers_.end());
}

void TZVM_DataManagement::SetReportSink(TZVM_ReportSink* sink)
{
    {
        std::lock_guard receivers(receiversMutex_);
        receivers_.resize(2); // the logs and the report log
    }
    AddReceiver(sink);
}

void TZVM_DataManagement::DeliverReport()
{
    std::lock_guard receivers(receiversMutex_);
    // Only the report thread writes the record (under the data lock, in
    // EndReport) and only it hands it out, after that: the receivers read it
    // without the data lock while the GUI thread reads texts under it.
    if (!recordReady_)
        return;
    recordReady_ = false;
    for (TZVM_ReportSink* r : receivers_)
        r->ReportStored(record_);
}

bool TZVM_DataManagement::HadValue(int K) const
{
    return sinceLast_[K] >= 0 || lineBreak_[K] != TQZ_Break::FirstReport;
}

TQZ_Continuity& TZVM_DataManagement::TakeLine(int K)
{
    TQZ_Continuity& line = record_.Ch[static_cast<size_t>(K)].Line;
    line.Cause = lineBreak_[K];
    line.Gates = sinceLast_[K] > 0 ? sinceLast_[K] : 0;
    // A line still unbroken that skipped gates is a channel that was absent.
    if (line.Cause == TQZ_Break::None && line.Gates != 1)
        line.Cause = TQZ_Break::ChannelCount;
    lineBreak_[K] = TQZ_Break::None;
    sinceLast_[K] = 0;
    return line;
}

bool TZVM_DataManagement::CheckPhaseStep(int K, double f, TQZ_Continuity& line)
{
    const double ref = stepFrequ_[K];
    const bool continuous = line.Continuous();
    if (!(ref > 0.0) || !std::isfinite(f)) {
        // Nothing to check against: the first step after the start or after
        // a phase jump is taken as it is (a signal that really changed its
        // frequency would otherwise never be measured again).
        if (continuous)
            stepFrequ_[K] = IsCounterFrequency(f) ? f : 0.0;
        return continuous;
    }
    // A step up to one gate and a bit is a measurement, whatever it says (a
    // signal that went away measures 0 Hz); lost gates only ever make the
    // step longer, and a phase never runs backwards. The usual case, so it
    // comes before the count of whole gates the other cases need. A step of
    // 0 to 1.125 gates is one for certain, also with the quotient rounded:
    // it takes no division, which would keep every channel waiting on it.
    auto measured = [&] {
        stepFrequ_[K] = IsCounterFrequency(f) ? f : 0.0;
        return true;
    };
    if (continuous && f >= 0.0 && f <= ref * (1.0 + StepTolerance / 2))
        return measured();
    const double gates = f / ref;
    if (continuous && gates >= -StepTolerance && gates <= 1.0 + StepTolerance)
        return measured();
    const double k = std::round(gates);
    const bool whole = k >= 1.0 && std::fabs(gates - k) <= StepTolerance;
    if (continuous) {
        // Nobody announced it, but the step spans more than one gate (or
        // the phase jumped back): dividing it by one gate would give a
        // wrong frequency.
        line.Cause = TQZ_Break::PhaseStep;
        line.Gates = whole ? static_cast<int64_t>(k) : 0;
        stepFrequ_[K] = 0.0;
        return false;
    }
    // Across a loss the phase went on, so the step tells how many gates it
    // spans; across a change of mode, connection or recording it does not.
    const bool loss = line.Cause == TQZ_Break::ClearBuffer || line.Cause == TQZ_Break::Overflow ||
                      line.Cause == TQZ_Break::OverflowRunEnd || line.Cause == TQZ_Break::Suppressed ||
                      line.Cause == TQZ_Break::TransferError || line.Cause == TQZ_Break::ReSync;
    if (loss && whole && line.Gates == 0)
        line.Gates = static_cast<int64_t>(k);
    return false;
}

// Completes the record of the report being ended with its values; called by
// EndReport under the lock.
void TZVM_DataManagement::FinishRecord()
{
    TZVM_ReportValues& v = record_;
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
        // A suppressed frequency is 0 (phase modes) or 1000 (raw data); the
        // out-of-range markers are no measured values either.
        c.FrequValid = IsCounterFrequency(f) && f != OutOfRangePhaseModes &&
                       (frequModes || (phaseModes && c.Line.Continuous()));
        c.PhaDiff = frequModes ? 0.0 : PhaDiffRing[K][R];
        c.NomFrequ = Nom_Frequ_[K] == NomFrequNotTaken ? 0.0 : Nom_Frequ_[K];
    }
    // Channels that were not in this report: their line breaks here, and
    // how many gates they miss keeps counting.
    for (int K = LastKanal + 1; K <= MaxKanal; ++K)
        if (lineBreak_[K] == TQZ_Break::None && sinceLast_[K] >= 0)
            lineBreak_[K] = TQZ_Break::ChannelCount;
    recordReady_ = true;
}

void TZVM_DataManagement::SetReportLogSink(TQZ_ReportLogSink sink)
{
    reportLog_.SetSink(std::move(sink));
}
