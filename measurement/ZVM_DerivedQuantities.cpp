// Derived quantities of the data object: frequency from phase, 5/10 MHz
// conversion, range check, nominal frequency and average, linear combination,
// phase difference, relative offset, and the range-checked accessors.

#include "measurement/ZVM_DataManagement.h"

#include "diagnostics/LogUnit.h"
#include "measurement/ZVM_FrequencyRange.h"
#include "measurement/ZVM_NumberTexts.h"

#include <algorithm>

namespace {

constexpr double ConversionThreshold = 7500000.0;
constexpr double AverageDivisor = 20.0;

// A channel's phase advance since the re-center (or since 0), modulo the
// phase field, converted like its phase.
TSplitValue ConvertedAdvance(const TSplitValue& cur, const TSplitValue& ref, bool doubled, bool halved)
{
    const TSplitValue d = WrapPeriods(Sub(cur, ref));
    return doubled ? Twice(d) : halved ? Half(d) : d;
}

} // namespace

double TZVM_DataManagement::FrequencyFromPhase(int K) const
{
    // The phase field starts again at 0 after 10^12 periods (about a day at
    // 10 MHz): the advance is taken modulo that.
    const double periods = AsDouble(WrapPeriods(Sub(CurValue[K], PrevValue[K])));
    // A division by one is exact: the shortest gate, where every report
    // counts, skips it.
    return ValueHeader.IntervalMs == 1 ? periods * 1000.0 : periods * 1000.0 / ValueHeader.IntervalMs;
}

void TZVM_DataManagement::FrequencyConversion(int K, bool convertPhase, bool measured)
{
    const int R = RingIndex;
    if (measured && IsCounterFrequency(Frequ[K]))
        KnownFrequ[K] = Frequ[K];
    Conversion[K] = TConversion::None;
    if (FrequConvMode != 1 && FrequConvMode != 2)
        return;
    // Whether the input is a 5 or a 10 MHz signal decides the conversion. A
    // report without a frequency of its own (suppressed after a loss, a mode
    // change or a re-sync) or with one out of range is no evidence: the
    // channel's last valid frequency decides then.
    double basis;
    if (KnownFrequ[K] > 0.0)
        basis = KnownFrequ[K];
    else if (measured)
        basis = Frequ[K];
    else {
        Conversion[K] = TConversion::Unknown;
        return;
    }
    if (FrequConvMode == 1 && basis < ConversionThreshold) {
        Conversion[K] = TConversion::Doubled;
        if (convertPhase)
            ConvValue[K] = Twice(CurValue[K]);
        FrequConvRing[K][R] = 2.0 * Frequ[K];
    } else if (FrequConvMode == 2 && basis > ConversionThreshold) {
        Conversion[K] = TConversion::Halved;
        if (convertPhase)
            ConvValue[K] = Half(CurValue[K]);
        FrequConvRing[K][R] = 0.5 * Frequ[K];
    }
}

bool TZVM_DataManagement::RangeCheck(int K, double outOfRange)
{
    if (IsCounterFrequency(Frequ[K]))
        return true;
    Frequ[K] = outOfRange;
    return false;
}

void TZVM_DataManagement::LogNomFrequ(int K)
{
    std::string line = "Nom_Frequ[";
    AppendInt(line, K);
    line.append("]=");
    AppendFixed(line, Nom_Frequ_[K], 11, 22, FormatSettings.DecimalSeparator);
    Logger.Log(line);
}

void TZVM_DataManagement::NominalAndAverage(int K)
{
    const double value = FrequConvRing[K][RingIndex];
    if (Nom_Frequ_[K] == NomFrequNotTaken) {
        AvgFrequ[K] = value;
        Nom_Frequ_[K] = AvgFrequ[K];
        LogNomFrequ(K);
    } else {
        AvgFrequ[K] -= (AvgFrequ[K] - value) / AverageDivisor;
    }
}

void TZVM_DataManagement::ReCenterNominal(int K)
{
    Nom_Frequ_[K] = AvgFrequ[K];
    LogNomFrequ(K);
}

void TZVM_DataManagement::LinearCombination(int K)
{
    const double mult = LinCombMult_[K];
    Frequ[0] += mult * Frequ[K];
    FrequConvRing[0][0] += FrequConvRing[K][RingIndex] * mult;
    AvgFrequ[0] += mult * AvgFrequ[K];
}

void TZVM_DataManagement::CompleteLinCombNominal()
{
    if (Nom_Frequ_[0] == NomFrequNotTaken) {
        AvgFrequ[0] = FrequConvRing[0][0];
        Nom_Frequ_[0] = AvgFrequ[0];
    }
    if (ReCenterRequest)
        Nom_Frequ_[0] = AvgFrequ[0];
}

bool TZVM_DataManagement::PhaseDifference(int K, TSplitValue& X)
{
    // The reference of each channel is its own phase at the re-center; the
    // difference is taken after converting both advances as the phases are
    // converted now, so that switching the conversion never shifts it.
    if (ReCenterRequest)
        PhaseRef[K] = CurValue[K];
    // Channel 1's own difference is 0 however it was converted; any other
    // needs to know how both phases were converted.
    if (K != 1 && (Conversion[K] == TConversion::Unknown || Conversion[1] == TConversion::Unknown))
        return false;
    // Each phase is known modulo 10^12 periods of its input; a halved one
    // only modulo half of that.
    const bool halved = Conversion[K] == TConversion::Halved || Conversion[1] == TConversion::Halved;
    const int64_t modulus = halved ? PhaseFieldPeriods / 2 : PhaseFieldPeriods;
    const TSplitValue dK = ConvertedAdvance(CurValue[K], PhaseRef[K], Conversion[K] == TConversion::Doubled,
                                            Conversion[K] == TConversion::Halved);
    // Channel 1 comes first in every report: its advance is the reference
    // of all the others.
    if (K == 1)
        advance1_ = dK;
    X = WrapPeriods(Sub(dK, advance1_), modulus);
    return true;
}

double TZVM_DataManagement::RelativeOffset(double value, double nominal) const
{
    return nominal == 0.0 ? 0.0 : (value - nominal) / nominal;
}

void TZVM_DataManagement::OutOfRange(const char* prefix, int32_t value, int32_t low, int32_t high)
{
    throw EQZ_Exception(prefix + IntToStr(value) + " out of range: " + IntToStr(low) + " .. " +
                        IntToStr(high));
}

uint32_t TZVM_DataManagement::FDI(int32_t karte, int32_t xkoord)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.FDI: karte ", karte, 1, MaxFDICards);
    CheckRange("DataManagement.FDI: xkoord ", xkoord, 0, LastColumn);
    return FDIRing[karte][xkoord];
}

double TZVM_DataManagement::PhaDiff(int32_t kanal, int32_t xkoord)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.PhaDiff: kanal ", kanal, 1, MaxKanal);
    CheckRange("DataManagement.PhaDiff: xkoord ", xkoord, 0, LastColumn);
    return PhaDiffRing[kanal][xkoord];
}

double TZVM_DataManagement::FrequConv(int32_t kanal, int32_t xkoord)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.FrequConv: kanal ", kanal, 0, MaxKanal);
    CheckRange("DataManagement.FrequConv: xkoord ", xkoord, 0, LastColumn);
    return FrequConvRing[kanal][xkoord];
}

double TZVM_DataManagement::Nom_Frequ(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.Nom_Frequ: kanal ", kanal, 0, MaxKanal);
    return Nom_Frequ_[kanal];
}

double TZVM_DataManagement::LinCombMult(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.LinCombMult: kanal ", kanal, 1, MaxKanal);
    return LinCombMult_[kanal];
}

void TZVM_DataManagement::SetLinCombMult(int32_t kanal, double value)
{
    if (kanal < 1 || kanal > MaxKanal)
        return;
    TQZ_DataLock guard(*this);
    LinCombMult_[kanal] = value;
}

void TZVM_DataManagement::ReCenter()
{
    TQZ_DataLock guard(*this);
    ReCenterRequest = true;
}

bool TZVM_DataManagement::NextGraphColumn()
{
    TQZ_DataLock guard(*this);
    if (PendingCount <= 0)
        return false;
    if (PendingCount == 1)
        GraphColumn = RingIndex == 0 ? LastColumn : RingIndex - 1;
    else
        GraphColumn = GraphColumn >= LastColumn ? 0 : GraphColumn + 1;
    if (PendingCount > LastColumn)
        PendingCount = LastColumn;
    else
        --PendingCount;
    return true;
}

bool TZVM_DataManagement::TakeGraphColumns(int32_t lastDrawn, int32_t channels,
                                           std::vector<TZVM_GraphColumn>& out,
                                           std::array<double, MaxKanal + 1>& nominal)
{
    TQZ_DataLock guard(*this);
    out.clear();
    if (GraphColumn == lastDrawn && !NextGraphColumn())
        return false;
    const int n = std::clamp(channels, 0, static_cast<int>(MaxKanal));
    for (int k = 0; k <= MaxKanal; ++k)
        nominal[static_cast<size_t>(k)] = Nom_Frequ_[k];
    do {
        TZVM_GraphColumn& c = out.emplace_back();
        c.X = GraphColumn;
        for (int k = 1; k <= n; ++k) {
            c.FrequConv[static_cast<size_t>(k)] = FrequConvRing[k][GraphColumn];
            c.PhaDiff[static_cast<size_t>(k)] = PhaDiffRing[k][GraphColumn];
        }
    } while (NextGraphColumn());
    return true;
}

int32_t TZVM_DataManagement::GetGraphColumn()
{
    TQZ_DataLock guard(*this);
    return GraphColumn;
}

int32_t TZVM_DataManagement::GetRingIndex()
{
    TQZ_DataLock guard(*this);
    return RingIndex;
}

int32_t TZVM_DataManagement::GetPendingCount()
{
    TQZ_DataLock guard(*this);
    return PendingCount;
}

int32_t TZVM_DataManagement::GetFDICount()
{
    TQZ_DataLock guard(*this);
    return FDICount;
}

double TZVM_DataManagement::GetFrequ(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.Frequ: kanal ", kanal, 0, MaxKanal);
    return Frequ[kanal];
}

double TZVM_DataManagement::GetAvgFrequ(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.AvgFrequ: kanal ", kanal, 0, MaxKanal);
    return AvgFrequ[kanal];
}

int32_t TZVM_DataManagement::GetLastT1(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.LastT1: kanal ", kanal, 1, MaxKanal);
    return LastT1[kanal];
}

int64_t TZVM_DataManagement::GetT1Wraps(int32_t kanal)
{
    TQZ_DataLock guard(*this);
    CheckRange("DataManagement.T1Wraps: kanal ", kanal, 1, MaxKanal);
    return T1Wraps[kanal];
}
