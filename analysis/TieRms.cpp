#include "analysis/TieRms.h"

#include <cmath>

TTermSum TieSquares(const TPhaseSeries& series, int64_t m)
{
    // Only the two ends count: a gap between them does not change the
    // interval's time error.
    TTermSum out;
    const auto x = series.X();
    const int64_t n = series.Size();
    TCompensatedSum total;
    double block = 0.0;
    for (int64_t i = 0; i + m < n; ++i) {
        const double d = x[static_cast<size_t>(i + m)] - x[static_cast<size_t>(i)];
        if (!std::isfinite(d))
            continue;
        block += d * d;
        if (++out.Terms % squaresums::kBlock == 0) {
            total.Add(block);
            block = 0.0;
        }
    }
    total.Add(block);
    out.SumSquares = total.Value();
    return out;
}

double TieRms(const TTermSum& sum)
{
    return std::sqrt(sum.SumSquares / static_cast<double>(sum.Terms));
}
