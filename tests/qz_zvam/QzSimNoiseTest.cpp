// The simulated counter's power-law noise: the flicker filter against Kasdin
// and Walter's discrete model, each type's Allan deviation over many octaves
// of long generated runs, reproducibility, and the options in the reports.

#include "PowerLawNoise.h"
#include "QzSimTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace qzsim;
using namespace qztest;

namespace {

/// Overlapping Allan deviation of the time error x (s) at averaging factor m.
double Oadev(const std::vector<double>& x, double tau0, size_t m)
{
    double sum = 0.0;
    const size_t terms = x.size() - 2 * m;
    for (size_t i = 0; i < terms; ++i) {
        const double d = x[i + 2 * m] - 2.0 * x[i + m] + x[i];
        sum += d * d;
    }
    const double tau = static_cast<double>(m) * tau0;
    return std::sqrt(sum / (2.0 * tau * tau * static_cast<double>(terms)));
}

/// Time error of one noise type alone, one point per gate.
std::vector<double> Record(ENoiseType type, double level, double tau0, size_t points, uint64_t seed)
{
    TNoiseLevels levels{};
    levels[static_cast<size_t>(type)] = level;
    TPowerLawNoise noise(levels, seed);
    noise.SetInterval(tau0);
    std::vector<double> x(points);
    double frequencyPart = 0.0;
    for (double& v : x) {
        noise.Advance();
        frequencyPart += noise.FrequencyStep();
        v = frequencyPart + noise.PhaseNoise();
    }
    return x;
}

/// The ADEV each type must have at tau = m tau0: the power laws of NIST SP 1065
/// with ADEV(1 s) = level; the flicker types follow the discrete flicker
/// sequence's own Allan variance, scaled to the level at 1 s (flicker PM) or
/// to the level as the floor (flicker FM).
double ExpectedAdev(ENoiseType type, double level, double tau0, int64_t m)
{
    const double tau = static_cast<double>(m) * tau0;
    const int64_t m1 = std::llround(1.0 / tau0);
    switch (type) {
    case ENoiseType::WhitePm:
        return level / tau;
    case ENoiseType::FlickerPm:
        return level *
               std::sqrt(TFlickerFilter::PhaseAllanVariance(m) / TFlickerFilter::PhaseAllanVariance(m1));
    case ENoiseType::WhiteFm:
        return level / std::sqrt(tau);
    case ENoiseType::FlickerFm:
        // The level is the floor; the first octaves of the discrete sequence stand above it.
        return level * std::sqrt(TFlickerFilter::FrequencyAllanVariance(m) /
                                 TFlickerFilter::FlatFrequencyAllanVariance());
    case ENoiseType::RandomWalkFm:
        return level * std::sqrt(tau);
    }
    return 0.0;
}

TEST(QzSimNoise, FlickerFilterFollowsKasdinAndWalterOverSevenDecades)
{
    // Kasdin's coefficients of (1 - B)^(-1/2): h_0 = 1, h_k = h_k-1 (k - 1/2) / k.
    EXPECT_NEAR(TFlickerFilter::ImpulseResponse(0), 1.0, 1e-12);
    double h = 1.0;
    for (int64_t k = 1; k <= 10'000'000; ++k) {
        h *= (static_cast<double>(k) - 0.5) / static_cast<double>(k);
        if (k <= 16 || (k & (k - 1)) == 0 || k % 1'000'000 == 0) {
            EXPECT_NEAR(TFlickerFilter::ImpulseResponse(k) / h, 1.0, 0.015) << "lag " << k;
        }
    }

    // Flicker FM: ADEV flat at sqrt(2 ln 2 h_-1), h_-1 = 1/pi for the unit
    // sequence, over six decades of tau (the first octaves differ from the
    // continuous law in the ideal discrete sequence as well).
    const double flat = 2.0 * std::numbers::ln2 / std::numbers::pi;
    for (int64_t m = 16; m <= 16'777'216; m *= 2)
        EXPECT_NEAR(TFlickerFilter::FrequencyAllanVariance(m) / flat, 1.0, 0.015) << "m " << m;

    // Flicker PM: the Allan variance of Kasdin's ideal sequence, summed from its
    // impulse response: E[(second difference)^2] = sum of squared filtered taps.
    const size_t taps = 1 << 21;
    std::vector<double> ideal(taps);
    ideal[0] = 1.0;
    for (size_t k = 1; k < taps; ++k)
        ideal[k] = ideal[k - 1] * (static_cast<double>(k) - 0.5) / static_cast<double>(k);
    for (size_t m = 1; m <= 1024; m *= 4) {
        double sum = 0.0;
        for (size_t j = 0; j < taps; ++j) {
            const double g =
                ideal[j] - (j >= m ? 2.0 * ideal[j - m] : 0.0) + (j >= 2 * m ? ideal[j - 2 * m] : 0.0);
            sum += g * g;
        }
        const double avar = sum / (2.0 * static_cast<double>(m * m));
        EXPECT_NEAR(TFlickerFilter::PhaseAllanVariance(static_cast<int64_t>(m)) / avar, 1.0, 0.005)
            << "m " << m;
    }
}

TEST(QzSimNoise, EachTypeHasItsAllanDeviationAtEveryOctave)
{
    struct TCase {
        ENoiseType type;
        double level;
    };
    const TCase cases[] = {{ENoiseType::WhitePm, 1e-11},
                           {ENoiseType::FlickerPm, 1e-11},
                           {ENoiseType::WhiteFm, 1e-11},
                           {ENoiseType::FlickerFm, 1e-12},
                           {ENoiseType::RandomWalkFm, 1e-13}};
    const size_t points = 1 << 20;
    for (const double tau0 : {1.0, 0.01}) {
        for (const TCase& c : cases) {
            // Flicker is scale-free: the same seed would give the same
            // sequence at both gates, only scaled.
            const std::vector<double> x = Record(c.type, c.level, tau0, points, tau0 == 1.0 ? 7 : 8);
            for (size_t m = 1; m <= points / 256; m *= 2) {
                // A few standard errors of the estimate (about sqrt(m / N)
                // relative, more for the red noises).
                const double tolerance = 0.005 + 3.0 * std::sqrt(static_cast<double>(m) / points);
                const double expected = ExpectedAdev(c.type, c.level, tau0, static_cast<int64_t>(m));
                EXPECT_NEAR(Oadev(x, tau0, m) / expected, 1.0, tolerance)
                    << "alpha " << NoiseAlpha(c.type) << ", tau0 " << tau0 << " s, m " << m;
            }
        }
    }
}

TEST(QzSimNoise, FlickerPmLevelIsTheDeviationAtOneSecondAtEveryGate)
{
    // The flicker PM level is set for the gate in use (including its
    // bandwidth, 1/(2 gate)); ADEV(1 s) is the option's value.
    for (const double tau0 : {0.001, 0.005, 0.1, 0.5}) {
        const auto m = static_cast<size_t>(std::llround(1.0 / tau0));
        const std::vector<double> x = Record(ENoiseType::FlickerPm, 3e-12, tau0, m * 4000, 3);
        EXPECT_NEAR(Oadev(x, tau0, m) / 3e-12, 1.0, 0.06) << "tau0 " << tau0;
    }
}

TEST(QzSimNoise, FlickerFmFloorIsTheLevelAtEveryGate)
{
    // The floor as a user reads it off the plot: the mean OADEV of the
    // octaves from 4 s to 1024 s over a few realisations, at a 1 s gate and
    // at a 10 ms gate (there from 4 s to 64 s, the record being 100 times
    // as long per second).
    const double level = 1e-12;
    const struct {
        double tau0;
        size_t points;
        double lastTau;
    } gates[] = {{1.0, 1 << 15, 1024}, {0.01, 1 << 18, 64}};
    for (const auto& g : gates) {
        double sum = 0;
        int n = 0;
        for (uint64_t seed = 11; seed < 17; ++seed) {
            const std::vector<double> x = Record(ENoiseType::FlickerFm, level, g.tau0, g.points, seed);
            for (double tau = 4; tau <= g.lastTau; tau *= 2) {
                sum += Oadev(x, g.tau0, static_cast<size_t>(std::llround(tau / g.tau0)));
                ++n;
            }
        }
        EXPECT_NEAR(sum / n / level, 1.0, 0.06) << "tau0 " << g.tau0;
    }
}

TEST(QzSimNoise, SameSeedSameNoiseAndSkippedGatesStayFinite)
{
    const TNoiseLevels all{1e-11, 1e-11, 1e-11, 1e-12, 1e-13};
    TPowerLawNoise a(all, 5), b(all, 5), c(all, 6);
    a.SetInterval(0.001);
    b.SetInterval(0.001);
    c.SetInterval(0.001);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        a.Advance();
        b.Advance();
        c.Advance();
        ASSERT_EQ(a.PhaseNoise(), b.PhaseNoise());
        ASSERT_EQ(a.FrequencyStep(), b.FrequencyStep());
        differs = differs || a.PhaseNoise() != c.PhaseNoise();
    }
    EXPECT_TRUE(differs);
    // After a gap of a million gates (reports lost while nobody read them),
    // the noise goes on at its level.
    a.Advance(1'000'000);
    EXPECT_TRUE(std::isfinite(a.PhaseNoise()) && std::isfinite(a.FrequencyStep()));
    EXPECT_LT(std::abs(a.PhaseNoise()), 1e-9);
    EXPECT_LT(std::abs(a.FrequencyStep()), 1e-6);
}

TEST(QzSimNoise, OptionsReachTheReportsOfTheirChannel)
{
    const std::string quiet = "ZVM-SIM-1 pace=max seconds=off seed=9 noise=0 walk=0 offset=0 channels=3 ";
    struct TCase {
        const char* options;
        int mode;
        double expectedSigma; ///< of channel 2: phase residual in s (mode 0) or fractional frequency (mode 2)
    };
    // Gate 10 ms: white PM jitter is level / sqrt(3) per reading; white FM
    // gives level * sqrt(1 s / 10 ms) in each gate's frequency.
    for (const TCase& c : {TCase{"gate=3 mode=0 wpm2=3e-9", 0, 3e-9 / std::sqrt(3.0)},
                           TCase{"gate=3 mode=2 wfm2=1e-9", 2, 1e-8}}) {
        TClosePort closer;
        ASSERT_EQ(Open(quiet + c.options), "") << c.options;
        const int reports = 4000;
        double sum[3] = {}, sum2[3] = {};
        int64_t whole0[3] = {};
        for (int n = 0; n < reports; ++n) {
            const auto values = ValueRecords(NextData());
            ASSERT_EQ(values.size(), 3u);
            for (size_t k = 0; k < 3; ++k) {
                double v = 0.0;
                if (c.mode == 0) {
                    // Residual of the phase against the nominal 10 MHz, in s.
                    int64_t whole = 0;
                    double frac = 0.0;
                    SplitPhase(values[k], '.', whole, frac);
                    if (n == 0)
                        whole0[k] = whole;
                    v = (static_cast<double>(whole - whole0[k] - 100'000LL * n) + frac) / 1e7;
                } else {
                    v = Number(values[k]) * 1000.0 / 1e7 - 1.0;
                }
                sum[k] += v;
                sum2[k] += v * v;
            }
        }
        for (size_t k = 0; k < 3; ++k) {
            const double mean = sum[k] / reports;
            const double sigma = std::sqrt(std::max(0.0, sum2[k] / reports - mean * mean));
            if (k == 1)
                EXPECT_NEAR(sigma / c.expectedSigma, 1.0, 0.06) << c.options;
            else
                EXPECT_LT(sigma, c.expectedSigma * 1e-3)
                    << c.options << ": channel " << k + 1 << " stays quiet";
        }
    }
    // One channel's noise leaves the others' readings as they were.
    auto firstChannel = [&](const std::string& extra) {
        TClosePort closer;
        std::string all;
        if (Open(quiet + "channels=2 gate=0 " + extra) != "")
            return all;
        for (int n = 0; n < 50; ++n)
            all += ValueRecords(NextData())[0] + "\n";
        return all;
    };
    EXPECT_EQ(firstChannel(""), firstChannel("wpm2=1e-9 fpm2=1e-9 wfm2=1e-9 ffm2=1e-9 rwfm2=1e-9"));
}

/// Standard deviation of each channel's fractional frequency over reports
/// of a 1 ms gate in frequency mode.
std::vector<double> FrequencyScatter(const std::string& open, int reports)
{
    TClosePort closer;
    std::vector<double> sum, sum2;
    if (Open(open) != "")
        return {};
    for (int n = 0; n < reports; ++n) {
        const auto values = ValueRecords(NextData());
        sum.resize(values.size());
        sum2.resize(values.size());
        for (size_t k = 0; k < values.size(); ++k) {
            const double y = Number(values[k]) * 1000.0 / 1e7 - 1.0;
            sum[k] += y;
            sum2[k] += y * y;
        }
    }
    std::vector<double> sigma;
    for (size_t k = 0; k < sum.size(); ++k)
        sigma.push_back(std::sqrt(std::max(0.0, sum2[k] / reports - sum[k] * sum[k] / reports / reports)));
    return sigma;
}

TEST(QzSimNoise, EmptyOpenStringIsTheDemonstrationCounter)
{
    setenv("ZVAM_SIM_OPTIONS", "pace=max seconds=off gate=0 mode=2", 1);
    // White PM of level A at a 1 ms gate: frequency scatter sqrt(2) A / sqrt(3) / 1 ms.
    const double perWpm = std::sqrt(2.0 / 3.0) / 1e-3;
    const std::vector<double> demo = FrequencyScatter("", 2000);
    ASSERT_EQ(demo.size(), 8u);
    EXPECT_NEAR(demo[0] / (1e-14 * perWpm), 1.0, 0.1) << "the quiet reference";
    EXPECT_NEAR(demo[1] / (1e-10 * perWpm), 1.0, 0.1) << "white PM";
    for (size_t k = 3; k < 8; ++k)
        EXPECT_LT(demo[k], demo[1] / 10) << "channel " << k + 1 << " carries frequency noise only";

    // A named counter, and the first one of a list the user set, keep the
    // plain noise of every channel.
    const std::vector<double> named = FrequencyScatter("ZVM-SIM-1", 2000);
    ASSERT_EQ(named.size(), 8u);
    EXPECT_GT(named[0], 100 * demo[0]);
    setenv("ZVAM_SIM_DEVICES", "ZVM-SIM-1", 1);
    EXPECT_EQ(FrequencyScatter("", 2000), named);
    unsetenv("ZVAM_SIM_DEVICES");
    unsetenv("ZVAM_SIM_OPTIONS");
}

} // namespace
