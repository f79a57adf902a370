#pragma once
// Equivalent degrees of freedom of the total variance (NIST SP 1065, the
// total-variance EDF table): edf = b T/tau - c for white, flicker and
// random-walk FM, T the record length. Other noise types have no published
// coefficients; for them the overlapping Allan EDF (Greenhall) stands in, a
// slightly conservative choice since TOTVAR has at least the AVAR's EDF.

#include <cstdint>

/// EDF for noise Alpha at averaging factor M over a record of Points phase
/// points; T/tau taken as Points / M, as Stable32 does; 0 for Alpha outside
/// 0 .. -2.
double TotalVarianceEdf(int alpha, int64_t points, int64_t m);

/// EDF of the Hadamard total variance, NIST SP 1065's table:
/// edf = (T/tau) / (b0 + b1 tau/T) for white, flicker and random-walk FM;
/// 0 for other noise types.
double HadamardTotalVarianceEdf(int alpha, int64_t points, int64_t m);
