// Phase-noise spectra of records with known contents: the simulated counter's
// power-law noise of each type at a known level (flat white PM, the slope of
// each type, the h_alpha fit against the configured level, the ADEV it implies
// against the measured one), a pure tone, gaps and a frequency offset.

#include <gtest/gtest.h>

#include "SimulatedRecording.h"
#include "analysis/PhaseSpectrum.h"
#include "analysis/Stability.h"
#include "analysis/WelchSpectrum.h"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// h_alpha of one type alone at ADEV(1 s) = level, by the power-law table.
double LevelH(int alpha, double level, double tau0)
{
    TPowerLawLevels unit{};
    unit[static_cast<size_t>(alpha + 2)] = 1.0;
    return level * level / ImpliedAllanVariance(unit, 1.0, tau0);
}

// Least-squares slope of 10 log10 S_y against log10 f over rows in [Low, High] Hz.
double SlopeDbPerDecade(const std::vector<TSpectrumRow>& rows, double low, double high)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const TSpectrumRow& r : rows) {
        if (r.F < low || r.F > high)
            continue;
        const double u = std::log10(r.F), v = Db(r.Sy);
        n += 1;
        sx += u;
        sy += v;
        sxx += u * u;
        sxy += u * v;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

std::vector<double> WhiteNoise(size_t n, double sigma, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, sigma);
    std::vector<double> x(n);
    for (double& v : x)
        v = normal(random);
    return x;
}

TEST(PhaseSpectrum, SimulatedPowerLawNoiseGivesItsLevelSlopeAndAdev)
{
    constexpr size_t Points = size_t{1} << 17;
    constexpr double Tau0 = 0.01;
    for (const simtest::TNoiseCase& c : simtest::NoiseCases) {
        SCOPED_TRACE(c.option);
        TPhaseData data;
        data.X = simtest::RecordTimeError(std::string("gate=3 seed=5 ") + c.option, 10, Points);
        data.Tau0 = Tau0;
        ASSERT_EQ(data.X.size(), Points);
        TSpectrumOptions options;
        options.Cf = 0.95;
        const TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
        ASSERT_FALSE(s.Rows.empty());
        EXPECT_EQ(s.Averages, 7);
        EXPECT_EQ(s.Skipped, 0);

        // Slope away from the lowest bins and from the Nyquist frequency,
        // where sampling folds the frequency types' phase spectra back.
        const double df = 1.0 / (static_cast<double>(s.SegmentLength) * Tau0);
        const double slope = SlopeDbPerDecade(s.Rows, 20 * df, 0.05 / Tau0);
        EXPECT_NEAR(slope, 10.0 * c.alpha, 1.0);

        // The fit finds the configured type at its level; the others stay
        // well below it at 1 s.
        const double expected = LevelH(c.alpha, c.level, Tau0);
        const double fitted = s.H[static_cast<size_t>(c.alpha + 2)];
        EXPECT_NEAR(fitted / expected, 1.0, 0.1)
            << "h" << c.alpha << " " << fitted << ", expected " << expected;
        EXPECT_NEAR(std::sqrt(ImpliedAllanVariance(s.H, 1.0, Tau0)) / c.level, 1.0, 0.1);

        // The ADEV the fit implies and the measured OADEV agree: their
        // intervals overlap at every tau. The simulator's flicker PM is a
        // discrete filter whose spectrum departs from h1 f near the Nyquist
        // frequency; against the narrow intervals of the shortest and the
        // longest taus that leaves it up to 3 % apart.
        const double slack = c.alpha == 1 ? 0.03 : 0.0;
        const TStabilityResult oadev = ComputeStability(TDeviation::Oadev, data, TTauSelection{}, 0.95);
        ASSERT_GT(oadev.Rows.size(), 10u);
        for (const TStabilityRow& row : oadev.Rows) {
            const TImpliedAdev implied = ImpliedAdev(s, row.Tau, 0.95);
            EXPECT_GE(implied.Max * (1 + slack), *row.Min)
                << "tau " << row.Tau << ": OADEV " << *row.Sigma << ", fit " << implied.Adev;
            EXPECT_LE(implied.Min * (1 - slack), *row.Max)
                << "tau " << row.Tau << ": OADEV " << *row.Sigma << ", fit " << implied.Adev;
            // Up to 1 s the fit's own interval is no blanket: at most as wide
            // as the measured one, or 10 %. (Beyond, the few lowest rows
            // leave the slowest types' levels loose.)
            if (row.Tau <= 1.0) {
                EXPECT_LT(implied.Max / implied.Min, std::max(1.1, *row.Max / *row.Min)) << "tau " << row.Tau;
            }
        }
    }
}

TEST(PhaseSpectrum, WhitePhaseNoiseIsFlatAtItsVarianceWithHonestIntervals)
{
    // One-sided S_x of white phase noise of variance sigma^2 at spacing tau0
    // is 2 sigma^2 tau0 from 0 to the Nyquist frequency.
    constexpr double Sigma = 2e-12, Tau0 = 1e-3;
    TPhaseData data;
    data.X = WhiteNoise(1 << 16, Sigma, 17);
    data.Tau0 = Tau0;
    TSpectrumOptions options;
    options.Cf = 0.9;
    const TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
    const double expected = 2.0 * Sigma * Sigma * Tau0;
    double sum = 0.0;
    int64_t bins = 0, inside = 0;
    for (const TSpectrumRow& r : s.Rows) {
        const int64_t m = r.LastBin - r.FirstBin + 1;
        sum += r.Sx * static_cast<double>(m);
        bins += m;
        inside += expected >= r.Sx * r.Low && expected <= r.Sx * r.High;
        // S_y is (2 pi f)^2 S_x bin by bin: between its bins' extremes.
        const double low =
            TwoPi * static_cast<double>(r.FirstBin) / (static_cast<double>(s.SegmentLength) * Tau0);
        const double high =
            TwoPi * static_cast<double>(r.LastBin) / (static_cast<double>(s.SegmentLength) * Tau0);
        EXPECT_GE(r.Sy, r.Sx * low * low * (1 - 1e-12)) << "f " << r.F;
        EXPECT_LE(r.Sy, r.Sx * high * high * (1 + 1e-12)) << "f " << r.F;
    }
    EXPECT_NEAR(Db(sum / static_cast<double>(bins) / expected), 0.0, 0.5);
    // The intervals hold the true level about as often as they claim.
    const double share = static_cast<double>(inside) / static_cast<double>(s.Rows.size());
    EXPECT_GT(share, 0.8) << inside << " of " << s.Rows.size();
    EXPECT_LT(share, 0.99) << inside << " of " << s.Rows.size();
}

TEST(PhaseSpectrum, ToneShowsAtItsFrequencyWithItsPower)
{
    // Amplitude A in time error: power A^2 / 2, on a bin and between two.
    constexpr int64_t Length = 1024;
    constexpr double Tau0 = 1e-3, A = 5e-11;
    for (const double bin : {100.0, 150.5}) {
        SCOPED_TRACE(bin);
        const double f0 = bin / (static_cast<double>(Length) * Tau0);
        std::vector<double> x = WhiteNoise(16 * Length, 1e-13, 3);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] += A * std::sin(TwoPi * f0 * Tau0 * static_cast<double>(n) + 0.3);
        const TLinearSpectrum s = ComputeWelchSpectrum(x, Tau0, Length);
        size_t peak = 0;
        for (size_t k = 1; k < s.Sx.size(); ++k)
            if (s.Sx[k] > s.Sx[peak])
                peak = k;
        EXPECT_NEAR(static_cast<double>(peak), bin, 0.5);
        double power = 0.0;
        for (size_t k = peak - 3; k <= peak + 3; ++k)
            power += s.Sx[k] * s.Df;
        EXPECT_NEAR(power / (A * A / 2), 1.0, 0.02);
    }
}

TEST(PhaseSpectrum, SegmentsWithAGapAreLeftOutAndCounted)
{
    TPhaseData data;
    data.X = WhiteNoise(1024, 1e-12, 8);
    data.Tau0 = 1.0;
    TSpectrumOptions options;
    options.SegmentLength = 64;
    // 31 half-overlapping segments; a missing point at 100 lies in the two
    // that start at 64 and 96.
    data.X[100] = std::nan("");
    const TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
    EXPECT_EQ(s.Skipped, 2);
    EXPECT_EQ(s.Averages, 29);
    EXPECT_EQ(s.Notes.size(), 1u);

    // Every segment holding a gap is an error that says so.
    for (size_t i = 0; i < data.X.size(); i += 40)
        data.X[i] = std::nan("");
    EXPECT_THROW(ComputePhaseSpectrum(data, options), std::invalid_argument);
    // Too short a record, too short a segment.
    TPhaseData tiny;
    tiny.X.assign(5, 0.0);
    EXPECT_THROW(ComputePhaseSpectrum(tiny, {}), std::invalid_argument);
    options.SegmentLength = 6;
    EXPECT_THROW(ComputePhaseSpectrum(data, options), std::invalid_argument);
}

TEST(PhaseSpectrum, FrequencyOffsetAndDriftAreRemovedWhenAsked)
{
    // White phase noise of 1 ps under a frequency offset of 1e-9, with and
    // without a drift. Each segment loses its own line, so the offset alone
    // does no harm; a drift leaves a parabola in every segment that leaks
    // through the window into the lowest rows, until it is removed.
    constexpr double Sigma = 1e-12;
    const double expected = 2.0 * Sigma * Sigma;
    using TRemove = TSpectrumOptions::TRemove;
    const struct {
        double drift;
        TRemove remove;
        bool clean;
    } cases[] = {{0.0, TRemove::None, true},
                 {1e-14, TRemove::None, false},
                 {1e-14, TRemove::Frequency, false},
                 {1e-14, TRemove::Drift, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drift " << c.drift << ", removal " << static_cast<int>(c.remove));
        TPhaseData data;
        data.X = WhiteNoise(1 << 14, Sigma, 21);
        for (size_t n = 0; n < data.X.size(); ++n) {
            const auto t = static_cast<double>(n);
            data.X[n] += 1e-9 * t + c.drift * t * t;
        }
        TSpectrumOptions options;
        options.Remove = c.remove;
        const TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
        if (!c.clean) {
            EXPECT_GT(Db(s.Rows.front().Sx / expected), 10.0);
            continue;
        }
        for (const TSpectrumRow& r : s.Rows)
            EXPECT_NEAR(Db(r.Sx / expected), 0.0, 4.0) << "f " << r.F;
    }
}

TEST(PhaseSpectrum, TransformsPlannedOnManyThreadsAtOnceAgree)
{
    // Plans are made and destroyed under one lock, transforms run freely:
    // spectra made on eight threads at once, each with plans of its own
    // lengths, equal those made one after the other.
    const std::vector<double> x = WhiteNoise(1 << 14, 1e-12, 31);
    const int64_t lengths[] = {64, 256, 1024, 4096};
    std::vector<std::vector<double>> alone;
    for (const int64_t length : lengths)
        alone.push_back(ComputeWelchSpectrum(x, 1e-3, length).Sx);
    std::vector<std::vector<std::vector<double>>> together(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < together.size(); ++t)
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 5; ++repeat)
                for (const int64_t length : lengths) {
                    TWelchAccumulator sum(length, 1e-3);
                    for (int64_t start = 0; start + length <= static_cast<int64_t>(x.size());
                         start += length / 2)
                        sum.AddSegment(std::span<const double>(x).subspan(static_cast<size_t>(start),
                                                                          static_cast<size_t>(length)));
                    if (repeat == 0)
                        together[t].push_back(sum.Spectrum().Sx);
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& spectra : together)
        for (size_t i = 0; i < alone.size(); ++i) {
            ASSERT_EQ(spectra[i].size(), alone[i].size());
            for (size_t k = 0; k < alone[i].size(); ++k)
                ASSERT_NEAR(spectra[i][k], alone[i][k], 1e-9 * alone[i][k] + 1e-40)
                    << "length " << lengths[i];
        }
}

} // namespace
