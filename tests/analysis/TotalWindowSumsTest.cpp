// The transform path of the modified and Hadamard total deviations against
// the one-subsequence-at-a-time definition, on records that exercise its
// corrections: runs shorter than two subsequences, runs split by gaps, a
// large frequency offset and drift that each window's own line removes, and
// subsequence lengths of both parities.

#include <gtest/gtest.h>

#include "analysis/ReflectedSubsequence.h"

#include <cmath>
#include <random>

namespace {

std::vector<double> Walk(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<double> x(n);
    double f = 0.0;
    for (size_t i = 0; i < n; ++i) {
        f += 0.05 * g(rng);
        x[i] = 1e3 + 2.5 * static_cast<double>(i) + 1e-4 * static_cast<double>(i * i) + f + g(rng);
    }
    return x;
}

TEST(TotalWindowSums, TransformsEqualTheDefinition)
{
    struct TCase {
        size_t Points;
        std::vector<size_t> Gaps;
        int64_t M;
    };
    const std::vector<TCase> cases = {
        {600, {}, 17},              // 3m odd
        {600, {}, 40},              // 3m even
        {200, {}, 40},              // fewer windows than the window is long
        {121, {}, 40},              // a single window
        {900, {100, 101, 530}, 23}, // three runs, one of them too short
    };
    for (const TCase& c : cases) {
        std::vector<double> x = Walk(c.Points, 7 + c.M);
        for (size_t g : c.Gaps)
            x[g] = NAN;
        const TPhaseSeries series(x);
        const TTermSum fast = TReflectedSubsequences(series).Squares(c.M);
        const TTermSum direct = ReflectedSubsequenceSquaresDirect(series, c.M);
        ASSERT_GT(direct.Terms, 0);
        EXPECT_EQ(fast.Terms, direct.Terms) << c.Points << " points, m " << c.M;
        EXPECT_NEAR(fast.SumSquares, direct.SumSquares, 1e-9 * direct.SumSquares)
            << c.Points << " points, m " << c.M;
    }
}

} // namespace
