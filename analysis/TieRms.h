#pragma once
// TIE rms (ITU-T G.810; Stable32's "TIE rms"): the root mean square of the
// time interval error x[i+m] - x[i] over all starts whose two ends are known,
// whatever lies between them.
// No noise type and no confidence interval, as in Stable32's table.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

/// Sum of (x[i+M] - x[i])^2 over the starts with both ends present.
TTermSum TieSquares(const TPhaseSeries& series, int64_t m);
/// sqrt(S / n).
double TieRms(const TTermSum& sum);
