// Theo1's transform path against its direct sum, on records that exercise
// the corrections at both ends: factors just above the switch, a factor near
// the record's length, gaps that split the record, a large frequency offset
// and drift.

#include <gtest/gtest.h>

#include "analysis/Theo1Sums.h"
#include "analysis/TheoVariance.h"

#include <cmath>
#include <random>

namespace {

TEST(Theo1Sums, TransformsEqualTheDirectSum)
{
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g;
    std::vector<double> x(3000);
    double f = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        f += 0.02 * g(rng);
        x[i] = 7.0 + 0.3 * static_cast<double>(i) + 1e-5 * static_cast<double>(i * i) + f + g(rng);
    }
    std::vector<double> gappy = x;
    gappy[1200] = NAN;
    const TPhaseSeries whole(x);
    const TPhaseSeries split(gappy);
    const int64_t m0 = TTheo1Sums::kTransformFactor;
    for (const auto& [series, m] : {std::pair{&whole, m0}, std::pair{&whole, m0 + 2},
                                    std::pair{&whole, int64_t{1000}}, std::pair{&whole, int64_t{2998}},
                                    std::pair{&split, int64_t{600}}, std::pair{&split, int64_t{1500}}}) {
        const TTermSum fast = TTheo1Sums(*series).Squares(m);
        const TTermSum direct = Theo1Squares(*series, m);
        ASSERT_GT(direct.Terms, 0) << "m " << m;
        EXPECT_EQ(fast.Terms, direct.Terms) << "m " << m;
        EXPECT_NEAR(fast.SumSquares, direct.SumSquares, 1e-9 * direct.SumSquares) << "m " << m;
    }
}

} // namespace
