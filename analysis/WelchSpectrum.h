#pragma once
// Welch's method over a whole phase record: segments at half-segment steps
// from the record's start, those holding a missing point left out and
// counted, the others averaged on all cores.

#include "analysis/WelchAccumulator.h"

#include <cstdint>
#include <span>

/// The segment length the record suggests: the longest power of two up to
/// 2^18 that gives at least seven averages, shorter while the gaps leave
/// fewer; 0 when the record is too short for segments of 8 points.
int64_t ChooseSegmentLength(std::span<const double> x);

/// The averaged spectrum of X (time error in s, NaN or infinity missing) at
/// spacing Tau0 with segments of Length points (even, 8 .. size of X).
/// Averages is 0 when every segment held a gap.
TLinearSpectrum ComputeWelchSpectrum(std::span<const double> x, double tau0, int64_t length);
