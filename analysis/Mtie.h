#pragma once
// Maximum time interval error: the largest peak-to-peak excursion of the
// phase within any window of m + 1 consecutive points (an observation
// interval of m tau0). Windows that hold a gap are left out.

#include "analysis/PhaseSeries.h"

#include <cstdint>
#include <vector>

struct TMtie {
    double Value = 0.0;
    int64_t Windows = 0; ///< windows looked at (Stable32's count: N - m without gaps)
};

/// MTIE at averaging factor M, by a sliding window minimum and maximum: O(N).
TMtie Mtie(const TPhaseSeries& series, int64_t m);

/// MTIE for windows of 2, 4, ..., 2^Levels points (factors 1, 3, 7, ...,
/// 2^Levels - 1, Stable32's octave set), each level from the one below by
/// halving, in one sweep per level.
std::vector<TMtie> MtieOctaves(const TPhaseSeries& series, int levels);
