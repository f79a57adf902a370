#pragma once
// Modified total and time total variance (NIST SP 1065, 5.2.12 and 5.2.13):
// the modified Allan variance of each detrended, reflected 3m-point phase
// subsequence, averaged over all N - 3m + 1 of them; the sums come from
// TReflectedSubsequences over the phase.

#include "analysis/SquareSums.h"

#include <cstdint>

/// Mod Totvar = S / (2 tau^2 n), tau = M Tau0.
double ModifiedTotalVariance(const TTermSum& sum, int64_t m, double tau0);
/// TTOT^2 = tau^2 / 3 Mod Totvar.
double TimeTotalVariance(const TTermSum& sum, int64_t m, double tau0);
