#include "analysis/AllanVariance.h"

#include "analysis/DifferenceSquares.h"

ZVAM_KERNEL TTermSum SecondDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride)
{
    return squaresums::DifferenceSquares<2>(series, m, stride);
}

ZVAM_KERNEL void SecondDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms,
                                         std::span<TTermSum> out)
{
    squaresums::DifferenceSquares<2>(series, ms, out);
}

double AllanVariance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    return sum.SumSquares / (2.0 * tau * tau * static_cast<double>(sum.Terms));
}
