#pragma once
// One channel's time error, report by report, for the live stability: the
// counter's phase (or, in the frequency modes, the fractional frequency of
// each gate summed into phase) as seconds against the counter's time base,
// on a grid of time slots, one per gate interval.
//
// Precision: a phase of 1e12 periods as a double keeps only about 0.1 mPd,
// so the time error is built from phase steps taken between split values
// (whole and fraction apart) minus the nominal step of one gate: what is
// summed stays small and keeps its last digits over weeks.
//
// Missing slots: in the phase modes the phase stays absolute across lost
// reports, so the number of lost gates follows from the step and the time
// error after the loss is exact. In the frequency modes a lost gate's
// frequency is unknown; its slot becomes a gap and the phase is carried
// across it with the run's mean frequency (terms that touch the gap are
// left out by the engine; terms that only span it see that estimate).

#include "measurement/ZVM_ReportSink.h"

#include <cstdint>

class TLiveChannel {
public:
    /// Phase steps that differ from a whole number of gates by more than
    /// this (in gates) are a phase jump, not lost reports.
    static constexpr double StepTolerance = 0.25;

    /// Forgets everything: a new run at spacing Tau0 (s).
    void Reset(double tau0);

    /// Slot of the last phase taken (-1 none).
    int64_t LastSlot() const { return lastSlot_; }

    /// Takes the channel's values of the report at slot Slot (slots grow by
    /// at least one per report). True when the time error X (s) of the slot
    /// is known; false makes the slot a gap.
    bool Take(const TZVM_ReportValues::TChannel& c, uint8_t mode, int64_t slot, double& x);

    /// Nominal frequency of the run (Hz), 0 while unknown.
    double NominalFrequency() const { return f0_; }

private:
    bool TakePhase(const TZVM_ReportValues::TChannel& c, bool raw, int64_t slot, double& x);
    bool TakeFrequency(const TZVM_ReportValues::TChannel& c, int64_t slot, double& x);
    bool TakePhaseDifference(const TZVM_ReportValues::TChannel& c, double& x);
    TSplitValue PhaseStep(const TSplitValue& phase) const;
    /// Step minus D nominal steps, in periods (small, so it keeps its digits).
    double StepDeviation(const TSplitValue& step, int64_t d) const;

    double tau0_ = 1.0;
    double f0_ = 0.0;        // nominal frequency (Hz) of the run
    TSplitValue nominal_{};  // phase-modes: periods of one gate at f0_, exactly as measured
    bool havePhase_ = false; // lastPhase_ is a reference
    TSplitValue lastPhase_{};
    int64_t lastSlot_ = -1;
    double residual_ = 0.0; // phase in periods minus the nominal ramp
    double stepSum_ = 0.0;  // sum of (step - nominal step) per gate, for carrying
    int64_t stepCount_ = 0;
    double x_ = 0.0;       // frequency modes: time error in s
    bool started_ = false; // frequency modes: x_ holds the run's phase
    int settle_ = 0;       // raw data: reports until the derived phase is sound again
};
