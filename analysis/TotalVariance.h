#pragma once
// Total variance: the Allan variance of the phase record extended at both
// ends by reflection, so that long taus use all N - 2 centre points.
// As in NIST SP 1065 and Stable32, each end is extended by an odd reflection
// of the phase about the end point, x*(1-j) = 2x(1) - x(1+j) and
// x*(N+j) = 2x(N) - x(N-j) for j = 1 .. N-2, which is an even reflection of
// the frequency data.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include "analysis/ScratchArray.h"

#include <vector>

class TReflectedSeries {
public:
    explicit TReflectedSeries(const TPhaseSeries& series);

    /// Sum over the centre points i = 1 .. N-2 (first and last valid point
    /// excluded) of (x*[i-M] - 2x*[i] + x*[i+M])^2, with terms whose span in
    /// the extended record holds a gap left out.
    TTermSum SecondDifferenceSquares(int64_t m) const;
    /// Points from the first to the last valid one.
    int64_t Points() const { return Points_; }

private:
    TScratchArray<double> Extended_;
    std::vector<TSegment> Segments_; ///< gap-free runs of Extended_
    int64_t Points_ = 0;
    int64_t Head_ = 0; ///< index of the first original point in Extended_
};

/// Total variance from such a sum, normalised like the Allan variance.
double TotalVariance(const TTermSum& sum, int64_t m, double tau0);
