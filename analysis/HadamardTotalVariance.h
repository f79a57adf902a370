#pragma once
// Hadamard total variance (NIST SP 1065, 5.2.14): the Hadamard variance of
// each detrended, reflected 3m-point subsequence of fractional frequency,
// averaged over all M - 3m + 1 of them (M = N - 1 frequency values). At
// m = 1 it is the overlapping Hadamard variance, as Stable32 prints it.

#include "analysis/PhaseSeries.h"
#include "analysis/ReflectedSubsequence.h"
#include "analysis/SquareSums.h"

#include <vector>

class THadamardTotal {
public:
    /// Frequency from the phase series (x[i+1] - x[i]) / Tau0, a gap where
    /// either phase point is missing.
    THadamardTotal(const TPhaseSeries& phase, double tau0);
    THadamardTotal(const THadamardTotal&) = delete;
    THadamardTotal& operator=(const THadamardTotal&) = delete;

    /// Subsequence sum at averaging factor M >= 2 (Terms: subsequences).
    TTermSum Squares(int64_t m) const;

private:
    std::vector<double> Y_;
    TPhaseSeries Frequency_;
    TReflectedSubsequences Sums_;
};

/// Htotvar = S / (6 n), S of squared second differences of m-averages of y.
double HadamardTotalVariance(const TTermSum& sum);

/// Stable32's bias correction of Htotvar for noise Alpha: the raw value
/// divided by 1 + a, a = -0.005 (white FM), -0.149 (flicker FM), -0.229
/// (random-walk FM); phase noise and the steeper types are left as they are.
double HadamardTotalBiasFactor(int alpha);
