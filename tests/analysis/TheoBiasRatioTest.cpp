// TheoBR's bias factor: exact on short records, from the block-averaged
// phase on long ones, and the two agree where both can be computed.

#include <gtest/gtest.h>

#include "analysis/TheoVariance.h"

#include <cmath>
#include <random>

namespace {

std::vector<double> Walk(size_t n, double flickerShare, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<double> x(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        phase += g(rng); // white FM
        x[i] = phase + flickerShare * g(rng);
    }
    return x;
}

TEST(TheoBiasRatio, BlockAveragedAgreesWithExact)
{
    // One noise type (white FM) over all taus: the averaged record has the
    // same ratio. (Where the type changes below 9 k tau0 it does not: the
    // block average hides the short-tau noise; see TheoBiasRatio.)
    const std::vector<double> x = Walk(6000, 0.0, 3);
    const TPhaseSeries series(x);
    const auto exact = TheoBiasRatio(series, 1.0, 6000);
    const auto averaged = TheoBiasRatio(series, 1.0, 2000);
    ASSERT_TRUE(exact && averaged);
    EXPECT_NEAR(*averaged, *exact, 0.1 * *exact) << "exact " << *exact;
}

} // namespace
