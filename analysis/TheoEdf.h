#pragma once
// Theo1's bias and equivalent degrees of freedom (Howe and Tasset, "Theo1:
// characterization of very long-term frequency stability", 2004; NIST
// SP 1065, 5.2.15). r = tau / tau0 = 0.75 m, N phase points.

#include <cstdint>

/// EDF of Theo1 at averaging factor M for noise Alpha (2 .. -2); 0 outside.
double Theo1Edf(int alpha, int64_t points, int64_t m);

/// Factor that turns Theo1 into an unbiased estimate of the Allan variance
/// at the same tau for noise Alpha (2 .. -2), as Stable32 applies it.
double Theo1BiasFactor(int alpha);
