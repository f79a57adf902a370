#pragma once
// Modified Allan and time variance from running sums of phase: the average of
// m second differences starting at j equals a third difference of the running
// sum P at lag m, P[j+3m] - 3P[j+2m] + 3P[j+m] - P[j], so each averaging
// factor costs one pass instead of the textbook's inner loop over m.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include <span>

/// Sum over starts j (multiples of Stride, span [j, j+3M-1] without a gap) of
/// (sum_{i=j}^{j+M-1} (x[i+2M] - 2x[i+M] + x[i]))^2.
TTermSum ModifiedDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride);

/// The same at stride 1 for every lag in ms at once (out[k] for ms[k]).
void ModifiedDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms,
                               std::span<TTermSum> out);

/// Modified Allan variance from such a sum at averaging factor m: S / (2 m^4 tau0^2 n).
double ModifiedAllanVariance(const TTermSum& sum, int64_t factor, double tau0);
/// Time variance tau^2/3 Mod sigma^2 from the same sum.
double TimeVariance(const TTermSum& sum, int64_t m, double tau0);
