/*
 * Uses the shared difference kernel at order 3, for one lag with a stride or for many lags at
 * stride 1, and scales a sum into the Hadamard variance.
 */
#include "analysis/HadamardVariance.h"

#include "analysis/DifferenceSquares.h"

ZVAM_KERNEL TTermSum ThirdDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride)
{
    return squaresums::DifferenceSquares<3>(series, m, stride);
}

ZVAM_KERNEL void ThirdDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms,
                                        std::span<TTermSum> out)
{
    squaresums::DifferenceSquares<3>(series, ms, out);
}

double HadamardVariance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    // For example, m = 2 and tau0 = 1 s give tau = 2 s, so S / (24 n).
    return sum.SumSquares / (6.0 * tau * tau * static_cast<double>(sum.Terms));
}
