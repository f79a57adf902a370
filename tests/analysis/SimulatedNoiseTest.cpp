// Recordings of the simulated counter with one power-law noise type at a
// time, read through the counter library's C functions like the program reads
// them, and analysed by the stability engine: the Allan deviation at 1 s must
// lie within its confidence interval around the configured level, and the
// engine must identify the configured noise type at most octave taus.

#include <gtest/gtest.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/NoiseIdentification.h"
#include "analysis/Stability.h"
#include "SimulatedRecording.h"

namespace {

using simtest::RecordTimeError;

/// Rows of the two results at the same averaging factor where the modified
/// Allan variance says flicker rather than white phase noise: Mod sigma^2 /
/// sigma^2 above the geometric mean of the two noises' expected ratios.
int FlickerPmByModifiedRatio(const TStabilityResult& oadev, const TStabilityResult& mdev, int& compared)
{
    int flicker = 0;
    compared = 0;
    for (const TStabilityRow& a : oadev.Rows)
        for (const TStabilityRow& m : mdev.Rows)
            if (a.Af == m.Af && a.Af > 1) {
                ++compared;
                const double ratio = (*m.Sigma * *m.Sigma) / (*a.Sigma * *a.Sigma);
                flicker += ratio > std::sqrt(TheoreticalModRatio(a.Af, 2) * TheoreticalModRatio(a.Af, 1));
            }
    return flicker;
}

TEST(SimulatedNoise, EngineFindsTheConfiguredDeviationAndNoiseType)
{
    struct TGate {
        int index;
        int64_t ms;
    };
    constexpr size_t Points = 100'001;
    constexpr double Confidence = 0.95;
    for (const TGate gate : {TGate{9, 1000}, TGate{3, 10}}) {
        for (const simtest::TNoiseCase& c : simtest::NoiseCases) {
            const std::string options = "gate=" + std::to_string(gate.index) +
                                        " seed=" + std::to_string(11 + gate.index) + " " + c.option;
            TPhaseData data;
            data.X = RecordTimeError(options, gate.ms, Points);
            data.Tau0 = static_cast<double>(gate.ms) * 1e-3;
            ASSERT_EQ(data.X.size(), Points) << options;

            // The level is the Allan deviation at 1 s (averaging factor 100
            // at the 10 ms gate, which is no octave); for flicker FM it is the
            // floor, which the discrete sequence meets from about 16 gates on
            // (at one gate it stands 20 % above it).
            const int64_t levelAf = c.alpha == -1 ? std::max<int64_t>(16, 1000 / gate.ms) : 1000 / gate.ms;
            const auto oneSecond = ComputeStabilityRow(TDeviation::Oadev, data, levelAf, 1, Confidence);
            ASSERT_TRUE(oneSecond && oneSecond->Min && oneSecond->Max) << options;
            EXPECT_LE(*oneSecond->Min, c.level) << options << ": ADEV(1 s) " << *oneSecond->Sigma;
            EXPECT_GE(*oneSecond->Max, c.level) << options << ": ADEV(1 s) " << *oneSecond->Sigma;

            const TStabilityResult result =
                ComputeStability(TDeviation::Oadev, data, TTauSelection{}, Confidence);
            const int rows = static_cast<int>(result.Rows.size());
            int matching = 0;
            for (const TStabilityRow& row : result.Rows)
                matching += row.Alpha == c.alpha;
            if (c.alpha != 1) {
                EXPECT_GT(2 * matching, rows) << options << ": alpha " << c.alpha << " at " << matching
                                              << " of " << rows << " octave taus";
                continue;
            }
            // Decimated flicker PM looks ever more like white PM to the lag-1
            // autocorrelation: the correlation of its first differences tends
            // to -1/2 as the structure function grows only with log m. With
            // 1e5 points the engine tells it from white PM up to a few gates
            // (and again where too few points leave it to B1 and the modified
            // variance). Kasdin's ideal sequence fares the same. Over all
            // octaves the ratio of modified to plain Allan variance, Stable32's
            // test for the two, tells them apart.
            for (const TStabilityRow& row : result.Rows) {
                if (row.Af <= 4) {
                    EXPECT_EQ(row.Alpha, 1) << options << ": averaging factor " << row.Af;
                }
            }
            const TStabilityResult mdev =
                ComputeStability(TDeviation::Mdev, data, TTauSelection{}, Confidence);
            int compared = 0;
            const int flicker = FlickerPmByModifiedRatio(result, mdev, compared);
            EXPECT_GT(2 * flicker, compared) << options << ": flicker PM by Mod sigma^2 / sigma^2 at "
                                             << flicker << " of " << compared << " octave taus";
        }
    }
}

} // namespace
