#pragma once
// The Hadamard family's core: squared third differences of phase at lag m,
// x[i+3m] - 3x[i+2m] + 3x[i+m] - x[i], which a linear frequency drift does not
// reach. Stride as for the Allan family.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include <span>

/// Sum of the squared third differences at lag M over starts that are
/// multiples of Stride and whose span [i, i+3M] holds no gap.
TTermSum ThirdDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride);

/// The same at stride 1 for every lag in Ms at once (Out[k] for Ms[k]).
void ThirdDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms, std::span<TTermSum> out);

/// Hadamard variance from such a sum: S / (6 M^2 Tau0^2 n).
double HadamardVariance(const TTermSum& sum, int64_t m, double tau0);
