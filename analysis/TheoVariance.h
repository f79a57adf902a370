#pragma once
// Theo1 (Howe and Tasset; NIST SP 1065, 5.2.15): at an even averaging
// factor m, tau = 0.75 m tau0, the weighted squares
//   sum_i sum_{k=1}^{m/2} (1/k) (x_i - x_{i+k} - x_{i+m-k} + x_{i+m})^2
// over the starts i whose span [i, i+m] holds no gap. TheoBR rescales Theo1
// by the mean ratio of the overlapping Allan variance at m' = 9 + 3j to Theo1
// at 12 + 4j (the same tau) over the short taus, which removes its bias for
// whatever noise the record holds (Howe, "TheoH", 2006).

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include <optional>

/// Weighted sum for even M >= 2; Terms counts starts times M/2, as Stable32.
TTermSum Theo1Squares(const TPhaseSeries& series, int64_t m);
/// Theo1 variance = S / (0.75 (starts) (M Tau0)^2).
double Theo1Variance(const TTermSum& sum, int64_t m, double tau0);

/// Records up to this length get the exact TheoBR factor.
constexpr int64_t kExactTheoRatioPoints = 4096;

/// The TheoBR factor mean_j AVAR(9 + 3j) / Theo1(12 + 4j), j = 0 .. n,
/// n = floor(0.1 N / 3 - 3), N the number of phase points; nullopt when the
/// record is too short for any j (N < 120) or a ratio has no terms. Records
/// longer than MaxPoints take it from their phase averaged in blocks of
/// k = ceil(N / MaxPoints) points: the same factor where one noise type holds
/// from 9 tau0 to 9 k tau0, a different one where white or flicker PM that
/// the averaging hides dominates there.
std::optional<double> TheoBiasRatio(const TPhaseSeries& series, double tau0,
                                    int64_t maxPoints = kExactTheoRatioPoints);

/// Smallest Theo1 averaging factor TheoH takes from TheoBR: its tau is at
/// least the largest Allan tau TheoH keeps, k = 10 % of the record.
int64_t TheoHybridAllanLimit(int64_t points);
