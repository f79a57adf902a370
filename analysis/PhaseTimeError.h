#pragma once
// Time error from a channel's phase count. After a day at 10 MHz the count is
// near 1e12 periods: as one double it keeps only about 1e-4 periods (10 ps).
// The count therefore stays whole periods plus fraction (TSplitValue) until
// the nominal advance has been taken off, and that advance, n f_nom tau0, is
// formed exactly (two doubles) for the same reason. What is left is small and
// converts to seconds without loss: a month at 10 MHz keeps 1e-15 s.

#include "measurement/SplitValue.h"

#include <cstdint>

/// The counter's phase field has 12 integer digits: it wraps after 1e12 periods.
inline constexpr int64_t PhaseFieldModulus = 1'000'000'000'000;

/// Whole turns of the phase field to add to a raw step between two readings
/// so that it comes closest to ExpectedPeriods.
int64_t PhaseWrapTurns(const TSplitValue& rawStep, double expectedPeriods);

class TPhaseTimeError {
public:
    /// NominalHz and Tau0 (s) both positive. A Tau0 that is a whole number of
    /// milliseconds (every gate of the counter) is taken as exactly that.
    TPhaseTimeError(double nominalHz, double tau0);

    /// x in seconds of the point Count spacings after the first, whose phase
    /// has advanced by Phase periods since the first:
    /// (Phase - Count f_nom tau0) / f_nom.
    double TimeError(int64_t count, const TSplitValue& phase) const;

    /// Expected advance in periods of one spacing, f_nom tau0.
    double Advance() const { return advanceHi_; }
    double Nominal() const { return nominal_; }

private:
    double nominal_;
    double advanceHi_ = 0.0; // f_nom tau0 = advanceHi_ + advanceLo_ to about 1e-32
    double advanceLo_ = 0.0;
};
