// The live N-cornered hat: each oscillator's level from the channels' time
// errors against the time base, the time base a source of its own, and a
// clear reason whenever there is nothing to show.

#include <gtest/gtest.h>

#include "analysis/LiveCorneredHat.h"
#include "analysis/LiveStability.h"
#include "tests/analysis/WhiteFmPhase.h"

#include <cmath>
#include <random>

namespace {

using hattest::WhiteFmPhase;

// Deterministic uniform noise in [-0.5, 0.5).
double Uniform(int64_t n, int channel)
{
    // splitmix64 of (report, channel): the channels must not correlate, or
    // the hat would take the shared part for the time base's.
    uint64_t z = static_cast<uint64_t>(n) * 32 + static_cast<uint64_t>(channel) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53 - 0.5;
}

// Phase reports at a 1 ms gate: channel k at 10 MHz + k kHz with white phase
// noise of Amplitude[k] periods; the time base itself is noiseless.
void Feed(TLiveStability& live, uint8_t mode, const std::vector<double>& amplitude, int64_t count)
{
    TZVM_ReportValues v;
    v.Mode = mode;
    v.IntervalMs = 1;
    v.Channels = static_cast<int>(amplitude.size()) - 1;
    for (int64_t n = 0; n < count; ++n) {
        for (int k = 1; k < static_cast<int>(amplitude.size()); ++k) {
            auto& c = v.Ch[static_cast<size_t>(k)];
            c.Phase = {n * (10000 + k), 0.5 + amplitude[static_cast<size_t>(k)] * Uniform(n, k)};
            c.FrequValid = n > 0;
        }
        live.ReportStored(v);
    }
    live.Idle(true); // as at the end of acquisition: the last batch reaches the series
}

} // namespace

TEST(LiveCorneredHat, EachSourceComesOutNearItsOwnLevelWithTheTimeBaseFirst)
{
    // The time base at 1e-11 and three channels' oscillators at other
    // levels; each channel is measured against the time base.
    const double timeBase = 1.0e-11;
    const std::vector<double> levels = {1.5e-11, 2e-11, 3e-11};
    constexpr size_t Points = 1 << 15;
    std::mt19937_64 rng(14);
    const std::vector<double> ref = WhiteFmPhase(timeBase, Points, rng);
    std::vector<TPhaseData> phases;
    for (double level : levels) {
        TPhaseData d;
        d.X = WhiteFmPhase(level, Points, rng);
        for (size_t i = 0; i < Points; ++i)
            d.X[i] -= ref[i];
        phases.push_back(std::move(d));
    }
    const TLiveHat hat =
        TLiveCorneredHat::Compute(TDeviation::Oadev, phases, {"Ch 2", "Ch 3", "Ch 5"}, 0.683);
    ASSERT_TRUE(hat.Why.empty()) << hat.Why;
    ASSERT_EQ(hat.Result.Sources.size(), 4u);
    EXPECT_EQ(hat.Result.Sources[0].Name, "Time base");
    EXPECT_EQ(hat.Result.Sources[3].Name, "Ch 5");
    const std::vector<double> expected = {timeBase, levels[0], levels[1], levels[2]};
    for (size_t s = 0; s < expected.size(); ++s)
        for (size_t row = 0; row < 4; ++row) { // tau 1, 2, 4, 8 s
            const TStabilityRow& r = hat.Result.Sources[s].Rows.at(row);
            const double want = expected[s] / std::sqrt(r.Tau);
            ASSERT_TRUE(r.Sigma) << "source " << s << " tau " << r.Tau;
            EXPECT_NEAR(*r.Sigma, want, 0.15 * want) << "source " << s << " tau " << r.Tau;
        }
}

TEST(LiveCorneredHat, SaysWhyNothingIsShown)
{
    TPhaseData one;
    one.X.assign(1000, 0.0);
    struct TCase {
        TDeviation D;
        std::vector<TPhaseData> Phases;
        const char* Why;
    };
    const TCase cases[] = {
        {TDeviation::Oadev, {}, "at least three sources"},
        {TDeviation::Oadev, {one}, "at least three sources"},
        {TDeviation::Ohdev, {one, one}, "OADEV, MDEV and TDEV"},
        {TDeviation::Oadev,
         {TPhaseData{{0.0, 1e-9}, 1.0, 0}, TPhaseData{{0.0, 2e-9}, 1.0, 0}},
         "too few points"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> names(c.Phases.size(), "Ch");
        const TLiveHat hat = TLiveCorneredHat::Compute(c.D, c.Phases, names, 0.683);
        EXPECT_NE(hat.Why.find(c.Why), std::string::npos) << hat.Why;
        EXPECT_TRUE(hat.Result.Sources.empty());
    }

    TLiveStability live;
    EXPECT_NE(TLiveCorneredHat::FromLive(live, {2, 3}, TDeviation::Oadev, 0.683).Why.find("waiting"),
              std::string::npos);
    // The phase-difference modes report no phase against the time base.
    Feed(live, 4, {0.0, 1e-4, 1e-4, 1e-4}, 100);
    EXPECT_NE(TLiveCorneredHat::FromLive(live, {2, 3}, TDeviation::Oadev, 0.683).Why.find("time base"),
              std::string::npos);
}

TEST(LiveCorneredHat, FromTheLiveRunOrdersTheChannelsByTheirNoiseAndBoundsThePoints)
{
    TLiveStability live;
    live.SetSource(TLiveSource::CorneredHat);
    // White PM of 2e-4, 3e-4 and 4e-4 periods; channel 4 is not asked for.
    Feed(live, 0, {0.0, 2e-4, 3e-4, 4e-4, 1e-2}, 5000);
    const TLiveHat hat = TLiveCorneredHat::FromLive(live, {1, 2, 3}, TDeviation::Oadev, 0.683, 4096);
    ASSERT_TRUE(hat.Why.empty()) << hat.Why;
    EXPECT_EQ(hat.Result.Points, 4096);
    ASSERT_EQ(hat.Result.Sources.size(), 4u);
    // White PM: the deviations stand in the ratio of the amplitudes at every
    // tau; the noiseless time base is far below all of them (or negative).
    const THatResult& r = hat.Result;
    for (size_t row = 0; row < 3; ++row) {
        ASSERT_TRUE(r.Sources[1].Rows[row].Sigma && r.Sources[2].Rows[row].Sigma &&
                    r.Sources[3].Rows[row].Sigma);
        const double ch1 = *r.Sources[1].Rows[row].Sigma;
        EXPECT_NEAR(*r.Sources[2].Rows[row].Sigma / ch1, 1.5, 0.15) << "tau " << r.Sources[2].Rows[row].Tau;
        EXPECT_NEAR(*r.Sources[3].Rows[row].Sigma / ch1, 2.0, 0.2) << "tau " << r.Sources[3].Rows[row].Tau;
        EXPECT_LT(r.Sources[0].Rows[row].Sigma.value_or(0.0), 0.3 * ch1);
    }
    // The streams do not run for the hat; the history does.
    EXPECT_EQ(live.Points(2, TLiveSource::CorneredHat), 0);
    int64_t dropped = -1;
    EXPECT_EQ(live.History(2, TLiveSource::CorneredHat, dropped).size(), 5000u);
    EXPECT_EQ(dropped, 0);
}
