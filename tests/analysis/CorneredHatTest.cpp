#include "analysis/CorneredHat.h"
#include "tests/analysis/WhiteFmPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using hattest::WhiteFmPhase;

// Each source's phase against a reference oscillator of level RefLevel.
std::vector<TPhaseData> Measure(const std::vector<double>& levels, double refLevel, size_t points,
                                uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const std::vector<double> ref = WhiteFmPhase(refLevel, points, rng);
    std::vector<TPhaseData> out;
    for (double level : levels) {
        TPhaseData d;
        d.Tau0 = 1.0;
        d.X = WhiteFmPhase(level, points, rng);
        for (size_t k = 0; k < points; ++k)
            d.X[k] -= ref[k];
        out.push_back(std::move(d));
    }
    return out;
}

TTauSelection Octave()
{
    return TTauSelection{TTauSpacing::Octave, {}};
}

// Tallies how often the configured level lies inside a row's interval. At a
// 95 % confidence factor about one row in twenty misses by chance, so the
// tests ask for at least nine in ten.
struct TCoverage {
    int Inside = 0;
    int Checked = 0;
    void Add(const TStabilityRow& row, double expected)
    {
        ++Checked;
        const bool aboveMin = !row.Min || *row.Min <= expected;
        const bool belowMax = row.Max && *row.Max >= expected;
        if (aboveMin && belowMax)
            ++Inside;
    }
};

constexpr double Cf95 = 0.95;

} // namespace

TEST(CorneredHat, LeastSquaresRecoversSourceVariancesFromExactPairs)
{
    for (const std::vector<double>& v : std::vector<std::vector<double>>{
             {1.0, 1.0, 1.0}, {1.0, 4.0, 9.0}, {0.01, 1.0, 1.0, 2.0}, {3.0, 1.0, 4.0, 1.0, 5.0, 9.0}}) {
        const int n = static_cast<int>(v.size());
        std::vector<double> pairs(n * (n - 1) / 2);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                pairs[HatPairIndex(i, j, n)] = v[i] + v[j];
        const std::vector<double> got = HatSourceVariances(pairs, n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(got[i], v[i], 1e-12) << "source " << i << " of " << n;
    }
}

TEST(CorneredHat, ThreeCornerFormulaForInconsistentPairs)
{
    // Gray and Allan: v1 = (s12 + s13 - s23) / 2, even where it goes negative.
    const std::vector<double> got = HatSourceVariances({2.0, 3.0, 9.0}, 3);
    EXPECT_DOUBLE_EQ(got[0], -2.0);
    EXPECT_DOUBLE_EQ(got[1], 4.0);
    EXPECT_DOUBLE_EQ(got[2], 5.0);
}

TEST(CorneredHat, EachSourceWithinItsConfidenceIntervalOfTheConfiguredLevel)
{
    // Four oscillators of different levels, measured against the fourth
    // (the counter's time base), which is a source of its own.
    const std::vector<double> levels = {1e-12, 2e-12, 3e-12};
    const double refLevel = 1.5e-12;
    const auto measured = Measure(levels, refLevel, 20000, 7);
    const THatResult r =
        ComputeCorneredHat(TDeviation::Oadev, measured, {"1", "2", "3"}, true, "ref", Octave(), Cf95);
    ASSERT_EQ(r.Sources.size(), 4u);
    EXPECT_EQ(r.Sources[0].Name, "ref");
    const std::vector<double> truth = {refLevel, 1e-12, 2e-12, 3e-12};
    TCoverage coverage;
    for (size_t s = 0; s < 4; ++s) {
        ASSERT_GE(r.Sources[s].Rows.size(), 8u);
        for (const TStabilityRow& row : r.Sources[s].Rows) {
            // White FM: adev(tau) = level / sqrt(tau).
            const double expected = truth[s] / std::sqrt(row.Tau);
            coverage.Add(row, expected);
            if (row.Af <= 16) {
                // Plenty of terms: a close, positive estimate.
                ASSERT_TRUE(row.Sigma) << "source " << s << " af " << row.Af;
                EXPECT_NEAR(*row.Sigma, expected, 0.15 * expected) << "source " << s << " af " << row.Af;
            }
        }
    }
    EXPECT_GE(coverage.Inside * 10, coverage.Checked * 9) << coverage.Inside << " of " << coverage.Checked;
}

TEST(CorneredHat, EqualSourcesShareTheLevel)
{
    // The textbook identity case: three equal sources, each pair holding
    // twice the variance of one.
    const auto measured = Measure({2e-12, 2e-12}, 2e-12, 20000, 11);
    const THatResult r = ComputeCorneredHat(TDeviation::Oadev, measured, {"a", "b"}, true, "ref", Octave());
    ASSERT_EQ(r.Sources.size(), 3u);
    for (const THatSource& src : r.Sources) {
        const TStabilityRow& first = src.Rows.front();
        ASSERT_EQ(first.Af, 1);
        ASSERT_TRUE(first.Sigma);
        EXPECT_NEAR(*first.Sigma, 2e-12, 0.1e-12) << src.Name;
    }
}

TEST(CorneredHat, OneTenTimesBetterSourceIsResolvedOrReportedNegative)
{
    // Two poor sources and one ten times better: the poor ones are found
    // within their intervals; the good one's share is a small difference of
    // large pair variances, so it comes out either with an interval that
    // holds the truth or as a negative variance, never as a made-up number.
    const auto measured = Measure({1e-11, 1e-12}, 1e-11, 20000, 3);
    const THatResult r =
        ComputeCorneredHat(TDeviation::Oadev, measured, {"poor", "good"}, true, "ref", Octave(), Cf95);
    const std::vector<double> truth = {1e-11, 1e-11, 1e-12};
    TCoverage coverage;
    int negative = 0;
    for (size_t s = 0; s < 3; ++s)
        for (const TStabilityRow& row : r.Sources[s].Rows) {
            coverage.Add(row, truth[s] / std::sqrt(row.Tau));
            if (row.Variance < 0.0) {
                EXPECT_EQ(s, 2u) << "only the good source may come out negative, af " << row.Af;
                EXPECT_FALSE(row.Sigma);
                EXPECT_FALSE(row.Min);
                ++negative;
            } else {
                ASSERT_TRUE(row.Sigma);
                EXPECT_DOUBLE_EQ(*row.Sigma * *row.Sigma, row.Variance);
            }
        }
    EXPECT_GE(coverage.Inside * 10, coverage.Checked * 9) << coverage.Inside << " of " << coverage.Checked;
    // With this seed the good source's share is lost in the others' noise at
    // several taus; those rows say so rather than inventing a small number.
    EXPECT_GT(negative, 0);
}

TEST(CorneredHat, GapsInAnySeriesAreGapsOfTheHat)
{
    auto measured = Measure({1e-12, 1e-12}, 1e-12, 2000, 5);
    measured[0].X[100] = std::nan("");
    measured[1].X[500] = std::nan("");
    measured[1].X[501] = std::nan("");
    const THatResult r = ComputeCorneredHat(TDeviation::Mdev, measured, {"a", "b"}, true, "ref", Octave());
    EXPECT_EQ(r.Gaps, 2);
    for (const THatSource& src : r.Sources)
        for (const TStabilityRow& row : src.Rows)
            EXPECT_FALSE(std::isnan(row.Variance)) << src.Name << " af " << row.Af;
}

TEST(CorneredHat, RefusesWhatItCannotEstimate)
{
    const auto two = Measure({1e-12, 1e-12}, 1e-12, 100, 1);
    EXPECT_THROW(ComputeCorneredHat(TDeviation::Oadev, two, {"a", "b"}, false, "", Octave()),
                 std::invalid_argument);
    EXPECT_THROW(ComputeCorneredHat(TDeviation::Hdev, two, {"a", "b"}, true, "ref", Octave()),
                 std::invalid_argument);
    auto uneven = two;
    uneven[1].X.pop_back();
    EXPECT_THROW(ComputeCorneredHat(TDeviation::Oadev, uneven, {"a", "b"}, true, "ref", Octave()),
                 std::invalid_argument);
}
