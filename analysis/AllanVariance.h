#pragma once
// The Allan family's core: squared second differences of phase at lag m,
// x[i+2m] - 2x[i+m] + x[i], taken at every Stride-th start. Stride 1 is the
// overlapping estimator, stride m the classic non-overlapping one, anything
// between the thinned history of the live view.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include <span>

/// Sum of the squared second differences at lag M over starts that are
/// multiples of Stride and whose span [i, i+2M] holds no gap.
TTermSum SecondDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride);

/// The same at stride 1 for every lag in Ms at once (Out[k] for Ms[k]),
/// sweeping the record once for all short lags.
void SecondDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms,
                             std::span<TTermSum> out);

/// Allan variance sigma^2(tau = M Tau0) from such a sum: S / (2 M^2 Tau0^2 n).
double AllanVariance(const TTermSum& sum, int64_t m, double tau0);
