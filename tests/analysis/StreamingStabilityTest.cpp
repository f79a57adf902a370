// The live form against the batch engine: with the same points and the same
// strides both must give the same table (to rounding: they add the same
// terms in another order), gaps included, in bounded memory.

#include <gtest/gtest.h>

#include "analysis/GreenhallEdf.h"
#include "analysis/Stability.h"
#include "analysis/StreamingStability.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kRounding = 1e-10;
constexpr TDeviation kLive[] = {TDeviation::Oadev, TDeviation::Mdev, TDeviation::Tdev, TDeviation::Ohdev,
                                TDeviation::Hdev};

/// White FM plus white PM with a frequency offset, some points missing.
TPhaseData Noise(int64_t n, uint64_t seed, const std::vector<std::pair<int64_t, int64_t>>& gaps = {})
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    TPhaseData d;
    d.Tau0 = 0.001;
    double walk = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        walk += 1e-12 * g(rng);
        d.X.push_back(1e-9 + 2e-11 * static_cast<double>(i) + walk + 3e-13 * g(rng));
    }
    for (const auto& [from, count] : gaps)
        for (int64_t i = from; i < from + count; ++i)
            d.X[static_cast<size_t>(i)] = NAN;
    return d;
}

TStreamingStability& Fed(TStreamingStability& s, const TPhaseData& d)
{
    s.Reset(d.Tau0);
    for (double x : d.X) {
        if (std::isnan(x))
            s.AddGap();
        else
            s.AddPoint(x);
    }
    return s;
}

void ExpectSameTable(const TStabilityResult& live, const TStabilityResult& batch)
{
    SCOPED_TRACE(std::string(DeviationName(batch.Deviation)));
    EXPECT_EQ(live.Points, batch.Points);
    EXPECT_EQ(live.Gaps, batch.Gaps);
    ASSERT_EQ(live.Rows.size(), batch.Rows.size());
    for (size_t i = 0; i < live.Rows.size(); ++i) {
        const TStabilityRow& l = live.Rows[i];
        const TStabilityRow& b = batch.Rows[i];
        SCOPED_TRACE("AF " + std::to_string(b.Af));
        EXPECT_EQ(l.Af, b.Af);
        EXPECT_EQ(l.N, b.N);
        // Rounding only: the phase here carries a frequency offset a million
        // times its noise, and the two sum windows differently.
        EXPECT_NEAR(l.Sigma.value(), b.Sigma.value(), kRounding * *b.Sigma);
        // Where the factor is too short to tell the noise, the live view
        // tells it at an octave below, the batch at any factor below.
        EXPECT_EQ(l.AlphaAf.has_value(), b.AlphaAf.has_value());
        if (b.AlphaAf)
            continue;
        EXPECT_EQ(l.Alpha, b.Alpha);
        EXPECT_DOUBLE_EQ(l.Edf, b.Edf);
        ASSERT_TRUE(l.Min && l.Max && b.Min && b.Max);
        EXPECT_NEAR(*l.Min, *b.Min, kRounding * *b.Min);
        EXPECT_NEAR(*l.Max, *b.Max, kRounding * *b.Max);
    }
}

TEST(StreamingStability, WithoutStrideEqualsTheOverlappingBatch)
{
    // 3000 points: every factor up to 512 keeps all its terms.
    const TPhaseData d = Noise(3000, 1);
    TStreamingStability live;
    Fed(live, d);
    for (TDeviation D : kLive) {
        const TStabilityResult batch = ComputeStability(D, d, TTauSelection{});
        ASSERT_EQ(batch.Rows.back().Af, 512);
        ExpectSameTable(live.Snapshot(D), batch);
    }
}

TEST(StreamingStability, WithStrideEqualsTheBatchWithTheSameStride)
{
    // Factors 2048 and 4096 run at strides 8 and 16.
    const TPhaseData d = Noise(20000, 2);
    TStreamingStability live;
    Fed(live, d);
    ASSERT_EQ(TStreamingStability::StrideFor(4096), 16);
    for (TDeviation D : kLive) {
        const TStabilityResult batch =
            ComputeStridedStability(D, d, TTauSelection{}, &TStreamingStability::StrideFor);
        ASSERT_EQ(batch.Rows.back().Af, 4096);
        ExpectSameTable(live.Snapshot(D), batch);
        // Thinning drops terms: fewer than the full estimator. HDEV's terms
        // start at multiples of m, which the stride divides: it keeps them all.
        const TStabilityResult full = ComputeStability(D, d, TTauSelection{});
        if (D == TDeviation::Hdev)
            EXPECT_EQ(batch.Rows.back().N, full.Rows.back().N);
        else
            EXPECT_LT(batch.Rows.back().N, full.Rows.back().N);
    }
}

TEST(StreamingStability, GapsAreLeftOutAlikeAndCounted)
{
    const TPhaseData d = Noise(20000, 3, {{100, 1}, {5000, 37}, {12001, 2}});
    TStreamingStability live;
    Fed(live, d);
    EXPECT_EQ(live.Gaps(), 3);
    // The same points handed over in uneven batches, as the live analysis does.
    TStreamingStability batched;
    batched.Reset(d.Tau0);
    for (size_t from = 0, step = 1; from < d.X.size(); from += step, step = step * 3 % 2900 + 1)
        batched.AddPoints(d.X.data() + from, std::min(step, d.X.size() - from));
    EXPECT_EQ(batched.Points(), live.Points());
    EXPECT_EQ(batched.Gaps(), 3);
    for (TDeviation D : kLive) {
        const TStabilityResult batch =
            ComputeStridedStability(D, d, TTauSelection{}, &TStreamingStability::StrideFor);
        ExpectSameTable(live.Snapshot(D), batch);
        ExpectSameTable(batched.Snapshot(D), batch);
    }
}

TEST(StreamingStability, AnInfinityIsAGap)
{
    TStreamingStability a, b;
    const TPhaseData d = Noise(5000, 6);
    a.Reset(d.Tau0);
    b.Reset(d.Tau0);
    for (size_t i = 0; i < d.X.size(); ++i) {
        a.AddPoint(i == 1234 ? INFINITY : d.X[i]);
        if (i == 1234)
            b.AddGap();
        else
            b.AddPoint(d.X[i]);
    }
    EXPECT_EQ(a.Gaps(), 1);
    const TStabilityResult ra = a.Snapshot(TDeviation::Mdev), rb = b.Snapshot(TDeviation::Mdev);
    ASSERT_EQ(ra.Rows.size(), rb.Rows.size());
    for (size_t i = 0; i < ra.Rows.size(); ++i)
        EXPECT_EQ(ra.Rows[i].Sigma, rb.Rows[i].Sigma);
}

TEST(StreamingStability, MemoryStaysBoundedAndResetStartsOver)
{
    TStreamingStability live;
    live.Reset(0.001);
    const size_t before = live.MemoryBytes();
    EXPECT_LT(before, size_t{4} << 20);
    const TPhaseData d = Noise(50000, 4);
    Fed(live, d);
    EXPECT_EQ(live.MemoryBytes(), before);
    EXPECT_EQ(live.Points(), 50000);
    live.Reset(1.0);
    EXPECT_EQ(live.Points(), 0);
    EXPECT_TRUE(live.Snapshot(TDeviation::Oadev).Rows.empty());
}

TEST(StreamingStability, OtherDeviationsAreNotKeptLive)
{
    TStreamingStability live;
    Fed(live, Noise(1000, 5));
    const TStabilityResult r = live.Snapshot(TDeviation::Totdev);
    EXPECT_TRUE(r.Rows.empty());
    EXPECT_FALSE(r.Notes.empty());
}

TEST(StreamingStability, WhatTheStrideCostsInEdf)
{
    // A week at 1 ms, factor 2^20: the live stride keeps 256 terms per tau
    // instead of 2^20. Greenhall's EDF barely moves, except for white PM in
    // the unmodified estimators, whose overlapping terms are independent of
    // each other: there the EDF falls with the number of terms, by the stride
    // (still 7e4 here, a limit within 0.4 % of sigma).
    const int64_t n = 7LL * 86400 * 1000;
    const int64_t m = int64_t{1} << 20;
    const int64_t s = TStreamingStability::StrideFor(m);
    for (int alpha = 2; alpha >= -2; --alpha)
        for (auto [order, filter] :
             {std::pair{2, TVarianceFilter::Unmodified}, std::pair{2, TVarianceFilter::Modified},
              std::pair{3, TVarianceFilter::Unmodified}}) {
            const int64_t span = (filter == TVarianceFilter::Modified || order == 3) ? 3 * m : 2 * m;
            const double full = GreenhallEdf(alpha, order, m, filter, static_cast<double>(m), n - span);
            const double thin =
                GreenhallEdf(alpha, order, m, filter, static_cast<double>(m / s), (n - span) / s + 1);
            SCOPED_TRACE("alpha " + std::to_string(alpha) + " order " + std::to_string(order));
            EXPECT_GT(full, 0.0);
            EXPECT_LE(thin, full * 1.0001);
            if (alpha == 2 && filter == TVarianceFilter::Unmodified) {
                EXPECT_NEAR(thin / full, 1.0 / static_cast<double>(s), 0.01 / static_cast<double>(s));
                EXPECT_GT(thin, 5e4);
            } else {
                EXPECT_GT(thin, 0.99 * full);
            }
        }
}

} // namespace
