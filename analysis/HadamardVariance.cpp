#include "analysis/HadamardVariance.h"

#include "analysis/DifferenceSquares.h"

ZVAM_KERNEL TTermSum ThirdDifferenceSquares(const TPhaseSeries& Series, int64_t M, int64_t Stride)
{
    return squaresums::DifferenceSquares<3>(Series, M, Stride);
}

ZVAM_KERNEL void ThirdDifferenceSquares(const TPhaseSeries& Series, std::span<const int64_t> Ms,
                                        std::span<TTermSum> Out)
{
    squaresums::DifferenceSquares<3>(Series, Ms, Out);
}

double HadamardVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double tau = static_cast<double>(M) * Tau0;
    return Sum.SumSquares / (6.0 * tau * tau * static_cast<double>(Sum.Terms));
}
