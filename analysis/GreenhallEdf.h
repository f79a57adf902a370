#pragma once
// Equivalent degrees of freedom of the Allan and Hadamard families, from
// Greenhall and Riley, "Uncertainty of stability variances based on finite
// differences" (35th PTTI, 2003). One algorithm covers overlapping and
// non-overlapping, plain and modified estimators of any difference order:
//   Order  2 for the Allan family, 3 for the Hadamard family,
//   Filter unmodified (F = m) or modified (F = 1: MVAR, TVAR),
//   S      m divided by the stride between terms (m: fully overlapping,
//          1: non-overlapping, m/s for the live view's stride s),
//   Terms  the number of terms the estimator actually summed, so that gaps
//          and strides lower the EDF exactly as they lower the count.
// The estimators know nothing of this; the engine pairs them up.

#include <cstdint>

enum class TVarianceFilter { Unmodified, Modified };

/// EDF at averaging factor m (factor) for power-law noise exponent alpha
/// (2 white PM ... -4), or 0 when the combination is not defined
/// (alpha + 2 order <= 1, no terms).
double GreenhallEdf(int alpha, int order, int64_t factor, TVarianceFilter filter, double s, int64_t terms);
