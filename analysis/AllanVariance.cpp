#include "analysis/AllanVariance.h"

#include "analysis/DifferenceSquares.h"

ZVAM_KERNEL TTermSum SecondDifferenceSquares(const TPhaseSeries& Series, int64_t M, int64_t Stride)
{
    return squaresums::DifferenceSquares<2>(Series, M, Stride);
}

ZVAM_KERNEL void SecondDifferenceSquares(const TPhaseSeries& Series, std::span<const int64_t> Ms,
                                         std::span<TTermSum> Out)
{
    squaresums::DifferenceSquares<2>(Series, Ms, Out);
}

double AllanVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double tau = static_cast<double>(M) * Tau0;
    return Sum.SumSquares / (2.0 * tau * tau * static_cast<double>(Sum.Terms));
}
