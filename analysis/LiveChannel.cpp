#include "analysis/LiveChannel.h"

#include "measurement/ZVM_FrequencyRange.h"

#include <cmath>

namespace {

// The counter's phase field has twelve whole digits and starts again at 0.
constexpr int64_t PhaseModulus = 1000000000000;
// Raw data derive each phase with the previous report's frequency: after a
// report without one, the next phases are off until the frequency settles.
constexpr int RawSettleReports = 3;

} // namespace

void TLiveChannel::Reset(double tau0)
{
    *this = TLiveChannel();
    tau0_ = tau0;
}

TSplitValue TLiveChannel::PhaseStep(const TSplitValue& phase) const
{
    // The wrap is taken off the whole part before it becomes a double, so
    // the step keeps its fraction.
    TSplitValue step = Sub(phase, lastPhase_);
    if (step.Int < -PhaseModulus / 2)
        step.Int += PhaseModulus;
    else if (step.Int > PhaseModulus / 2)
        step.Int -= PhaseModulus;
    return step;
}

double TLiveChannel::StepDeviation(const TSplitValue& step, int64_t d) const
{
    // Whole parts first (exact integers), then the fractions.
    const long double whole = static_cast<long double>(step.Int - d * nominal_.Int);
    const long double frac =
        static_cast<long double>(step.Frac) - static_cast<long double>(d) * nominal_.Frac;
    return static_cast<double>(whole + frac);
}

bool TLiveChannel::Take(const TZVM_ReportValues::TChannel& c, uint8_t mode, int64_t slot, double& x)
{
    switch (mode) {
    case 0:
    case 1:
        return TakePhase(c, false, slot, x);
    case 6:
        return TakePhase(c, true, slot, x);
    case 2:
    case 3:
        return TakeFrequency(c, slot, x);
    case 4:
    case 5:
        return TakePhaseDifference(c, x);
    default:
        return false;
    }
}

bool TLiveChannel::TakePhase(const TZVM_ReportValues::TChannel& c, bool raw, int64_t slot, double& x)
{
    // A value whose distance from the last one is unknown (a new recording
    // round, a loss nobody could measure) starts a new reference.
    if (!c.Line.Continuous() && c.Line.Gates == 0)
        havePhase_ = false;
    if (raw) {
        if (!c.FrequValid) {
            settle_ = RawSettleReports;
            havePhase_ = false;
            return false;
        }
        if (settle_ > 0) {
            --settle_;
            return false;
        }
    }
    if (!havePhase_) {
        // A new reference. Across a break the residual is carried with the
        // mean step so far; the slot itself is a gap.
        if (f0_ > 0.0 && lastSlot_ >= 0 && stepCount_ > 0)
            residual_ += static_cast<double>(slot - lastSlot_) * (stepSum_ / static_cast<double>(stepCount_));
        lastPhase_ = c.Phase;
        lastSlot_ = slot;
        havePhase_ = true;
        return false;
    }
    const TSplitValue step = PhaseStep(c.Phase);
    const int64_t d = slot - lastSlot_;
    if (f0_ <= 0.0) {
        // The first step of the run gives the nominal frequency; it must
        // span one gate, or a loss would scale it.
        const double f = AsDouble(step) / tau0_;
        lastPhase_ = c.Phase;
        lastSlot_ = slot;
        if (d != 1 || !IsCounterFrequency(f))
            return false;
        f0_ = f;
        nominal_ = step;
        residual_ = 0.0;
        x = 0.0;
        return true;
    }
    const double nominal = f0_ * tau0_;
    const double dev = StepDeviation(step, d);
    lastPhase_ = c.Phase;
    if (std::fabs(dev / nominal) > StepTolerance) {
        // A phase jump: what it covered is unknown.
        if (stepCount_ > 0)
            residual_ += static_cast<double>(d) * (stepSum_ / static_cast<double>(stepCount_));
        lastSlot_ = slot;
        return false;
    }
    residual_ += dev;
    stepSum_ += dev;
    stepCount_ += d;
    lastSlot_ = slot;
    x = residual_ / f0_;
    return true;
}

bool TLiveChannel::TakeFrequency(const TZVM_ReportValues::TChannel& c, int64_t slot, double& x)
{
    if (!c.FrequValid)
        return false;
    if (!started_) {
        f0_ = c.Frequ;
        x_ = 0.0;
        started_ = true;
        lastSlot_ = slot;
        x = 0.0;
        return true;
    }
    const double y = c.Frequ / f0_ - 1.0;
    const int64_t d = slot - lastSlot_;
    // Gates in between are gaps; the phase crosses them at the mean frequency.
    const double carried = d > 1 && stepCount_ > 0
                               ? static_cast<double>(d - 1) * (stepSum_ / static_cast<double>(stepCount_))
                               : 0.0;
    x_ += (carried + y) * tau0_;
    stepSum_ += y;
    ++stepCount_;
    lastSlot_ = slot;
    x = x_;
    return true;
}

bool TLiveChannel::TakePhaseDifference(const TZVM_ReportValues::TChannel& c, double& x)
{
    // The counter reports the difference itself; seconds need the channel's
    // nominal frequency, known once the channel has been measured.
    if (f0_ <= 0.0 && IsCounterFrequency(c.NomFrequ))
        f0_ = c.NomFrequ;
    if (f0_ <= 0.0)
        return false;
    x = c.PhaDiff / f0_;
    return true;
}
