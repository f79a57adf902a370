#pragma once
// Theo1's weighted sums for long averaging factors through transforms. The
// direct sum (Theo1Squares) costs (N - m) m/2 terms, about N^2/8 at m = N/2.
// Expanded, every term is a lagged product of the record: over all starts
// they are the record's lagged products R(d) (one transform, kept for every
// factor) less what lies within the first and last m points, where starts
// run out. Those corrections are convolutions of the record's ends with the
// weights 1/k (transforms again), except one, whose pairs satisfy j + l < m:
// it is split in halves recursively so that each cross part is a plain
// correlation. Each factor then costs about m log^2 m beyond the shared
// transform.

#include "analysis/PhaseSeries.h"
#include "analysis/RunTransforms.h"
#include "analysis/SquareSums.h"

#include <vector>

class TTheo1Sums {
public:
    explicit TTheo1Sums(const TPhaseSeries& series);
    TTheo1Sums(const TTheo1Sums&) = delete;
    TTheo1Sums& operator=(const TTheo1Sums&) = delete;

    /// As Theo1Squares(Series, M): the direct sum below kTransformFactor, the
    /// transforms from there on.
    TTermSum Squares(int64_t m) const;

    /// The smallest factor that takes the transforms: below it the direct
    /// sum is cheap, and the expansion's cancellation costs more digits on
    /// records with much low-frequency noise at short taus.
    static constexpr int64_t kTransformFactor = 512;

private:
    const TPhaseSeries& Series_;
    mutable std::vector<TRunTransform> Runs_;
    mutable bool RunsDone_ = false;
};
