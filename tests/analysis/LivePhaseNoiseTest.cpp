// The live phase noise fed like the window feeds it: the simulated counter's
// reports through the data object into the live stability, taken once a
// (simulated) second. It averages the same segments as the batch spectrum of
// the kept points, finds the configured level, holds fixed memory however
// long the run, and starts afresh with a new run.

#include <gtest/gtest.h>

#include "SimulatedRecording.h"
#include "analysis/LivePhaseNoise.h"
#include "analysis/LiveStability.h"
#include "analysis/WelchSpectrum.h"
#include "measurement/ZVM_DataManagement.h"

#include <cmath>
#include <string>

namespace {

TEST(LivePhaseNoise, AveragesTheRunsSegmentsInFixedMemory)
{
    TLiveStability live;
    TZVM_DataManagement data;
    data.SetReportSink(&live);
    live.SetSource(TLiveSource::Phase);
    TLivePhaseNoise noise;
    constexpr double Level = 1e-11, Tau0 = 0.01;
    int64_t reports = 0;
    size_t memoryEarly = 0;
    simtest::RecordTimeError("gate=3 seed=2 wfm=1e-11", 10, 30000, [&](std::string_view report) {
        ASSERT_TRUE(data.ExtractData(std::string(report)));
        if (++reports % 100 == 0)
            noise.Update(live, {1}, TLiveSource::Phase);
        if (reports == 10000)
            memoryEarly = noise.MemoryBytes();
    });
    noise.Update(live, {1}, TLiveSource::Phase);
    data.SetReportSink(nullptr);

    // Segments of about 16 s: 2048 points at 10 ms, every half segment.
    const int64_t length = TLivePhaseNoise::SegmentLength(Tau0);
    EXPECT_EQ(length, 2048);
    const int64_t points = live.Points(1, TLiveSource::Phase);
    EXPECT_EQ(noise.Averages(1), (points - length) / (length / 2) + 1);
    EXPECT_EQ(noise.Skipped(1), 0);
    EXPECT_GT(memoryEarly, 0u);
    EXPECT_EQ(noise.MemoryBytes(), memoryEarly);

    // The same segments as the batch spectrum of the points the run kept.
    int64_t dropped = 0;
    const std::vector<double> x = live.History(1, TLiveSource::Phase, dropped);
    ASSERT_EQ(dropped, 0);
    const TLinearSpectrum batch = ComputeWelchSpectrum(x, Tau0, length);
    const TPhaseSpectrum s = noise.Spectrum(1, live.NominalFrequency(1), true);
    EXPECT_EQ(s.Averages, batch.Averages);
    ASSERT_FALSE(s.Rows.empty());
    for (const TSpectrumRow& r : s.Rows) {
        double sx = 0.0;
        for (int64_t b = r.FirstBin; b <= r.LastBin; ++b)
            sx += batch.Sx[static_cast<size_t>(b)];
        EXPECT_NEAR(r.Sx / (sx / static_cast<double>(r.LastBin - r.FirstBin + 1)), 1.0, 1e-9) << "f " << r.F;
    }
    // White FM at ADEV(1 s) = 1e-11: h0 = 2e-22; L(f) at the 10 MHz nominal.
    EXPECT_NEAR(live.NominalFrequency(1), 1e7, 1.0);
    EXPECT_NEAR(s.H[2] / (2.0 * Level * Level), 1.0, 0.15);
    ASSERT_TRUE(s.Rows.front().Lf);

    // A new run starts every channel afresh.
    live.Restart(TLiveRunReason::Reset);
    noise.Update(live, {1}, TLiveSource::Phase);
    EXPECT_EQ(noise.Averages(1), 0);
    EXPECT_TRUE(noise.Spectrum(1, 1e7, false).Rows.empty());
}

} // namespace
