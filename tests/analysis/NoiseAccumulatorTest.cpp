// The live view's noise statistics, gathered point by point, against the
// batch engine's passes over the same record: the same counts, variances,
// lag-1 autocorrelations and mean squares for the phase and each of its
// three differences, with and without missing points.

#include <gtest/gtest.h>

#include "analysis/DecimatedStatistics.h"
#include "analysis/NoiseAccumulator.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

/// A phase record with a large offset and drift (the sums must not lose the
/// noise under them) and random-walk plus white noise.
std::vector<double> Phase(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<double> x(n);
    double walk = 0.0;
    for (size_t i = 0; i < n; ++i) {
        walk += 1e-12 * g(rng);
        x[i] = 3e-6 + 4e-11 * static_cast<double>(i) + walk + 2e-13 * g(rng);
    }
    return x;
}

void ExpectClose(std::optional<double> live, std::optional<double> batch, const std::string& what)
{
    ASSERT_EQ(live.has_value(), batch.has_value()) << what;
    if (batch) {
        EXPECT_NEAR(*live, *batch, 1e-9 * std::abs(*batch) + 1e-300) << what;
    }
}

TEST(NoiseAccumulator, EqualsTheBatchStatisticsWithAndWithoutGaps)
{
    struct TCase {
        const char* Name;
        size_t Points;
        std::vector<std::pair<size_t, size_t>> Gaps; ///< first point, count
    };
    const std::vector<TCase> cases = {
        {"complete", 1000, {}},
        {"single gaps", 1000, {{10, 1}, {11 + 3, 1}, {500, 1}}},
        {"runs of gaps", 1000, {{64, 5}, {300, 40}, {999, 1}}},
        {"gap first", 300, {{0, 3}, {100, 2}}},
        {"gaps every few points", 400, {{5, 1}, {9, 1}, {13, 1}, {17, 1}, {200, 1}, {202, 1}}},
        {"too short for a lag", 3, {}},
        {"one point", 1, {}},
    };
    for (const TCase& c : cases) {
        std::vector<double> x = Phase(c.Points, c.Points + c.Gaps.size());
        for (const auto& [from, count] : c.Gaps)
            for (size_t i = from; i < from + count; ++i)
                x[i] = NAN;
        TNoiseAccumulator live;
        for (double v : x)
            live.Add(v);
        const TDecimatedStatistics batch(x, 1, c.Gaps.empty());
        for (int d = 0; d < TNoiseAccumulator::kOrders; ++d) {
            const std::string what = std::string(c.Name) + ", order " + std::to_string(d);
            EXPECT_EQ(live.Count(d), batch.Count(d)) << what;
            ExpectClose(live.Variance(d), batch.Variance(d), what + ", variance");
            ExpectClose(live.Lag1(d), batch.Lag1(d), what + ", lag 1");
            ExpectClose(live.MeanSquare(d), batch.MeanSquare(d), what + ", mean square");
        }
    }
}

TEST(NoiseAccumulator, ClearStartsOver)
{
    const std::vector<double> x = Phase(500, 5);
    TNoiseAccumulator reused;
    for (double v : Phase(300, 6))
        reused.Add(v);
    reused.Add(NAN);
    reused.Clear();
    TNoiseAccumulator fresh;
    for (double v : x) {
        reused.Add(v);
        fresh.Add(v);
    }
    for (int d = 0; d < TNoiseAccumulator::kOrders; ++d) {
        EXPECT_EQ(reused.Count(d), fresh.Count(d));
        EXPECT_EQ(reused.Lag1(d), fresh.Lag1(d));
        EXPECT_EQ(reused.Variance(d), fresh.Variance(d));
        EXPECT_EQ(reused.MeanSquare(d), fresh.MeanSquare(d));
    }
}

} // namespace
