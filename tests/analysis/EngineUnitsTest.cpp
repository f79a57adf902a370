// The pieces around the estimators: which averaging factors a selection
// gives, the chi-squared quantiles behind the confidence limits, and the
// noise identification on noise of known type.

#include <gtest/gtest.h>

#include "analysis/ChiSquared.h"
#include "analysis/DecimatedStatistics.h"
#include "analysis/NoiseIdentification.h"
#include "analysis/Stability.h"

#include <cmath>
#include <random>

namespace {

TEST(AveragingFactors, SelectionsAndLimits)
{
    struct TCase {
        TTauSpacing Spacing;
        std::vector<int64_t> List;
        int64_t Points;
        TDeviation D;
        std::vector<int64_t> Want;
    };
    const std::vector<TCase> cases = {
        // A quarter of the record for the Allan and Hadamard families ...
        {TTauSpacing::Octave, {}, 1001, TDeviation::Oadev, {1, 2, 4, 8, 16, 32, 64, 128}},
        {TTauSpacing::Octave, {}, 1001, TDeviation::Hdev, {1, 2, 4, 8, 16, 32, 64, 128}},
        // ... half for TOTDEV, all of it for MTIE, whose octaves are 2^k - 1.
        {TTauSpacing::Octave, {}, 1001, TDeviation::Totdev, {1, 2, 4, 8, 16, 32, 64, 128, 256}},
        {TTauSpacing::Octave, {}, 1001, TDeviation::Mtie, {1, 3, 7, 15, 31, 63, 127, 255, 511}},
        {TTauSpacing::Decade, {}, 1001, TDeviation::Mdev, {1, 2, 4, 10, 20, 40, 100, 200}},
        {TTauSpacing::Decade, {}, 1001, TDeviation::Totdev, {1, 2, 4, 10, 20, 40, 100, 200, 400}},
        {TTauSpacing::All, {}, 21, TDeviation::Adev, {1, 2, 3, 4, 5}},
        {TTauSpacing::List, {100, 3, 0, 3, 251, 250, -2}, 1001, TDeviation::Oadev, {3, 100, 250}},
        {TTauSpacing::Octave, {}, 4, TDeviation::Oadev, {}},
        {TTauSpacing::Octave, {}, 5, TDeviation::Oadev, {1}},
        {TTauSpacing::Octave, {}, 0, TDeviation::Mtie, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AveragingFactors(TTauSelection{c.Spacing, c.List}, c.Points, c.D), c.Want)
            << DeviationName(c.D) << " " << c.Points;
}

TEST(AveragingFactors, ListedFactorsBeyondTheLimitGetANote)
{
    TPhaseData d;
    for (int i = 0; i < 101; ++i)
        d.X.push_back(std::sin(i * 0.7) + 0.01 * i * i);
    const TStabilityResult r =
        ComputeStability(TDeviation::Oadev, d, TTauSelection{TTauSpacing::List, {2, 26}});
    ASSERT_EQ(r.Rows.size(), 1u);
    ASSERT_EQ(r.Notes.size(), 1u);
    EXPECT_NE(r.Notes[0].find("AF 26"), std::string::npos);
    EXPECT_TRUE(ComputeStability(TDeviation::Oadev, TPhaseData{}, TTauSelection{}).Rows.empty());
}

TEST(ChiSquared, QuantilesOfTheTables)
{
    struct TCase {
        double P, Nu, X;
    };
    // Standard table values (five or six significant digits).
    const std::vector<TCase> cases = {
        {0.95, 1, 3.84146},   {0.05, 1, 0.00393214}, {0.95, 10, 18.3070},  {0.05, 10, 3.94030},
        {0.975, 30, 46.9792}, {0.5, 2, 1.38629},     {0.99, 100, 135.807}, {0.01, 100, 70.0649},
    };
    for (const TCase& c : cases) {
        EXPECT_NEAR(ChiSquaredQuantile(c.P, c.Nu), c.X, 1e-5 * c.X) << c.P << " " << c.Nu;
        EXPECT_NEAR(ChiSquaredCdf(c.X, c.Nu), c.P, 1e-5);
    }
    // Non-integer EDF and large EDF work too.
    EXPECT_NEAR(ChiSquaredCdf(ChiSquaredQuantile(0.3, 4.235), 4.235), 0.3, 1e-12);
    EXPECT_NEAR(ChiSquaredCdf(ChiSquaredQuantile(0.9, 3e6), 3e6), 0.9, 1e-9);
}

TEST(ChiSquared, Stable32LimitsAbove100DegreesOfFreedom)
{
    // Stable32's quantile above 100 EDF: Wilson-Hilferty with its normal
    // quantile from A&S 26.2.22 with a1 = 0.27601, which gives 0.9951 at
    // q = 0.1585 where the true quantile is 1.0006.
    const double nu = 1500.0;
    const double k = 2.0 / (9.0 * nu);
    const double t = std::sqrt(std::log(1.0 / (0.1585 * 0.1585)));
    const double x = t - (2.30753 + 0.27601 * t) / (1.0 + 0.99229 * t + 0.04481 * t * t);
    EXPECT_NEAR(x, 0.9951, 1e-4);
    EXPECT_NEAR(Stable32ChiSquaredQuantile(0.8415, nu), nu * std::pow(1.0 - k + x * std::sqrt(k), 3), 1e-9);
    EXPECT_EQ(Stable32ChiSquaredQuantile(0.8415, 100.0), ChiSquaredQuantile(0.8415, 100.0));
    // The exact limits are a little wider there.
    const auto stable = ConfidenceLimits(1.0, nu, 0.683);
    const auto exact = ExactConfidenceLimits(1.0, nu, 0.683);
    ASSERT_TRUE(stable && exact);
    EXPECT_LT(exact->Min, stable->Min);
    EXPECT_GT(exact->Max, stable->Max);
    EXPECT_LT(stable->Min, 1.0);
    EXPECT_GT(stable->Max, 1.0);
}

TEST(ChiSquared, NoLimitsWithoutDegreesOfFreedomOrAValidFactor)
{
    EXPECT_FALSE(ConfidenceLimits(1.0, 0.0, 0.683));
    EXPECT_FALSE(ConfidenceLimits(1.0, 10.0, 1.0));
    EXPECT_FALSE(ConfidenceLimits(1.0, 10.0, 0.0));
    EXPECT_FALSE(ConfidenceLimits(NAN, 10.0, 0.683));
    // A wider factor gives wider limits.
    const auto a = ConfidenceLimits(1.0, 20.0, 0.683);
    const auto b = ConfidenceLimits(1.0, 20.0, 0.95);
    ASSERT_TRUE(a && b);
    EXPECT_LT(b->Min, a->Min);
    EXPECT_GT(b->Max, a->Max);
}

/// Phase of one power-law noise: white PM (2), white FM (0), random-walk FM
/// (-2) and, for the Hadamard family, random-run FM (-4), by integrating
/// white noise.
std::vector<double> PowerLaw(int alpha, int n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x)
        v = g(rng);
    for (int k = 0; k < (2 - alpha) / 2; ++k) {
        double sum = 0.0;
        for (double& v : x) {
            sum += v;
            v = sum;
        }
    }
    return x;
}

TEST(NoiseIdentification, Lag1OnNoiseOfKnownType)
{
    for (int alpha : {2, 0, -2, -4})
        for (int64_t m : {1, 4, 16}) {
            const std::vector<double> x = PowerLaw(alpha, 8192, 100 + static_cast<uint64_t>(alpha + 10 * m));
            const TDecimatedStatistics st(x, m, true);
            const TNoiseFamily family = alpha < -2 ? TNoiseFamily::Hadamard : TNoiseFamily::Allan;
            EXPECT_EQ(Lag1NoiseAlpha(st, family), alpha) << "alpha " << alpha << " m " << m;
        }
    // The Allan family cannot tell random run from random walk FM.
    const std::vector<double> run = PowerLaw(-4, 8192, 7);
    EXPECT_EQ(Lag1NoiseAlpha(TDecimatedStatistics(run, 1, true), TNoiseFamily::Allan), -2);
}

// A record long enough that the noise statistics are taken on a second
// thread while the sums run: the rows carry the noise type all the same.
TEST(NoiseIdentification, LongRecordsIdentifyAsShortOnesDo)
{
    TPhaseData data;
    data.X = PowerLaw(0, 1 << 20, 5);
    data.Tau0 = 1.0;
    TTauSelection octave;
    for (const TDeviation d : {TDeviation::Oadev, TDeviation::Mdev}) {
        const TStabilityResult r = ComputeStability(d, data, octave);
        ASSERT_GE(r.Rows.size(), 10u);
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(r.Rows[k].Alpha, 0) << DeviationName(d) << " AF " << r.Rows[k].Af;
            // White FM of unit steps: ADEV(tau) = 1 / sqrt(tau).
            if (d == TDeviation::Oadev) {
                EXPECT_NEAR(r.Rows[k].Sigma.value() * std::sqrt(r.Rows[k].Tau), 1.0, 0.1)
                    << "AF " << r.Rows[k].Af;
            }
        }
    }
}

TEST(NoiseIdentification, B1WhereTheRecordIsShort)
{
    // 20 frequency values per tau: too few for the autocorrelation.
    int hits = 0;
    for (uint64_t seed = 0; seed < 20; ++seed) {
        const std::vector<double> x = PowerLaw(0, 161, 300 + seed);
        const TDecimatedStatistics st(x, 8, true);
        ASSERT_FALSE(Lag1NoiseAlpha(st, TNoiseFamily::Allan));
        hits += B1NoiseAlpha(st) == 0;
    }
    EXPECT_GE(hits, 15); // B1 from 20 values is noisy, but mostly right
    // The expectations it compares against (Barnes' B1 for sigma^2 ~ tau^mu).
    EXPECT_NEAR(TheoreticalB1(20, -1), 1.0, 1e-12);
    EXPECT_NEAR(TheoreticalB1(20, 1), 10.0, 1e-12);
    EXPECT_NEAR(TheoreticalB1(20, 0), 20 * std::log(20.0) / (2 * 19 * std::log(2.0)), 1e-12);
    // White PM: the modified variance is 1/n of the plain one.
    EXPECT_DOUBLE_EQ(TheoreticalModRatio(16, 2), 1.0 / 16);
    EXPECT_GT(TheoreticalModRatio(16, 1), 0.2);
}

TEST(NoiseIdentification, TooFewPointsKeepTheFallback)
{
    const std::vector<double> x = PowerLaw(0, 40, 9);
    const TDecimatedStatistics st(x, 8, true); // 4 frequency values
    EXPECT_EQ(IdentifyNoise(st, TNoiseFamily::Allan, 8, nullptr, -1), -1);
}

} // namespace
