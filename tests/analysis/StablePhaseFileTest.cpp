// Stable32's own results (version 1.60, octave taus, confidence factor 0.683)
// for its PHASE.DAT sample, printed to five significant digits: deviation,
// term count, noise type and both confidence limits of every row.
// Deviations, counts and noise types match to the printed digit, except the
// noise type (and so the limits) where a factor has too few points to tell:
// there Stable32 repeats the previous row's type, which makes a row depend on
// the list it stands in, and we do not. Above 100
// degrees of freedom Stable32 takes an approximate chi-squared quantile that
// we reproduce, and the limits match to the printed digit too. Up to 100 it
// inverts chi-squared iteratively to about four digits: its limits scatter
// around the exact quantiles by up to seven units of the fifth printed digit
// at the smallest EDF. There the test checks the tail probability each
// published limit implies under our EDF: within 2e-4 of the one-sigma tail
// 0.158655, which catches any wrong EDF (a 2 % EDF error moves it by 1e-3 at
// 20 degrees of freedom) but not Stable32's rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "analysis/ChiSquared.h"
#include "analysis/Stability.h"
#include "tests/analysis/ReferenceData.h"

namespace {

struct TStableRow {
    int64_t Af;
    int64_t N;
    int Alpha;
    double Min;
    double Sigma;
    double Max;
};

struct TStableTable {
    TDeviation Deviation;
    std::vector<TStableRow> Rows;
};

const std::vector<TStableTable>& Tables()
{
    static const std::vector<TStableTable> tables = {
        {TDeviation::Adev,
         {{1, 999, 0, 2.8515e-01, 2.9223e-01, 2.9987e-01},
          {2, 499, 0, 1.9787e-01, 2.0510e-01, 2.1319e-01},
          {4, 249, 0, 1.4201e-01, 1.4943e-01, 1.5815e-01},
          {8, 124, 0, 1.0254e-01, 1.1013e-01, 1.1971e-01},
          {16, 61, 0, 5.6510e-02, 6.2381e-02, 7.0567e-02},
          {32, 30, 0, 4.9153e-02, 5.6233e-02, 6.7635e-02},
          {64, 14, 0, 2.7109e-02, 3.2550e-02, 4.3537e-02},
          {128, 6, 0, 2.6481e-02, 3.3855e-02, 5.5744e-02}}},
        {TDeviation::Oadev,
         {{1, 999, 0, 2.8515e-01, 2.9223e-01, 2.9987e-01},
          {2, 997, 0, 1.9520e-01, 2.0102e-01, 2.0738e-01},
          {4, 993, 0, 1.3931e-01, 1.4479e-01, 1.5098e-01},
          {8, 985, 0, 1.0038e-01, 1.0570e-01, 1.1198e-01},
          {16, 969, 0, 5.7696e-02, 6.1915e-02, 6.7217e-02},
          {32, 937, 0, 4.3654e-02, 4.8082e-02, 5.4202e-02},
          {64, 873, 0, 3.1755e-02, 3.6237e-02, 4.3377e-02},
          {128, 745, 0, 2.3045e-02, 2.7674e-02, 3.7027e-02}}},
        {TDeviation::Mdev,
         {{1, 999, 0, 2.8515e-01, 2.9223e-01, 2.9987e-01},
          {2, 996, 0, 1.5336e-01, 1.5821e-01, 1.6355e-01},
          {4, 990, 0, 1.0322e-01, 1.0780e-01, 1.1304e-01},
          {8, 978, 0, 6.9840e-02, 7.4192e-02, 7.9481e-02},
          {16, 954, 0, 3.8022e-02, 4.1376e-02, 4.5809e-02},
          {32, 906, 0, 3.0466e-02, 3.4255e-02, 3.9933e-02},
          {64, 810, 0, 2.3687e-02, 2.7871e-02, 3.5511e-02},
          {128, 618, 0, 1.4874e-02, 1.8669e-02, 2.8584e-02}}},
        {TDeviation::Tdev,
         {{1, 999, 0, 1.6463e-01, 1.6872e-01, 1.7313e-01},
          {2, 996, 0, 1.7709e-01, 1.8268e-01, 1.8885e-01},
          {4, 990, 0, 2.3838e-01, 2.4895e-01, 2.6106e-01},
          {8, 978, 0, 3.2258e-01, 3.4268e-01, 3.6710e-01},
          {16, 954, 0, 3.5123e-01, 3.8221e-01, 4.2317e-01},
          {32, 906, 0, 5.6287e-01, 6.3287e-01, 7.3777e-01},
          {64, 810, 0, 8.7525e-01, 1.0298e+00, 1.3122e+00},
          {128, 618, 0, 1.0992e+00, 1.3797e+00, 2.1124e+00}}},
        {TDeviation::Hdev,
         {{1, 998, 0, 2.8635e-01, 2.9439e-01, 3.0315e-01},
          {2, 498, 0, 1.9887e-01, 2.0716e-01, 2.1659e-01},
          {4, 248, 0, 1.4054e-01, 1.4890e-01, 1.5896e-01},
          {8, 123, 0, 1.0744e-01, 1.1649e-01, 1.2829e-01},
          {16, 60, 0, 5.3296e-02, 5.9589e-02, 6.8811e-02},
          {32, 29, 0, 4.6987e-02, 5.4697e-02, 6.8092e-02},
          {64, 13, 0, 2.4870e-02, 3.0569e-02, 4.3652e-02},
          {128, 5, 0, 2.8841e-02, 3.8060e-02, 7.3807e-02}}},
        {TDeviation::Ohdev,
         {{1, 998, 0, 2.8635e-01, 2.9439e-01, 3.0315e-01},
          {2, 995, 0, 1.9491e-01, 2.0125e-01, 2.0825e-01},
          {4, 989, 0, 1.3777e-01, 1.4368e-01, 1.5043e-01},
          {8, 977, 0, 1.0388e-01, 1.0987e-01, 1.1704e-01},
          {16, 953, 0, 5.6173e-02, 6.0638e-02, 6.6369e-02},
          {32, 905, 0, 4.0664e-02, 4.5095e-02, 5.1382e-02},
          {64, 809, 0, 2.9271e-02, 3.3824e-02, 4.1477e-02},
          {128, 617, 0, 2.3761e-02, 2.9147e-02, 4.1367e-02}}},
        {TDeviation::Totdev,
         {{1, 999, 0, 2.8707e-01, 2.9223e-01, 2.9768e-01},
          {2, 999, 0, 1.9592e-01, 2.0089e-01, 2.0625e-01},
          {4, 999, 0, 1.3947e-01, 1.4444e-01, 1.4998e-01},
          {8, 999, 0, 1.0039e-01, 1.0540e-01, 1.1126e-01},
          {16, 999, 0, 5.7732e-02, 6.1788e-02, 6.6839e-02},
          {32, 999, 0, 4.4255e-02, 4.8580e-02, 5.4484e-02},
          {64, 999, 0, 3.1639e-02, 3.5905e-02, 4.2546e-02},
          {128, 999, 0, 2.6406e-02, 3.1259e-02, 4.0383e-02},
          {256, 999, 0, 1.0734e-02, 1.3369e-02, 1.9924e-02}}},
    };
    return tables;
}

constexpr double kOneSigmaTail = 0.15865525393145707; // (1 - erf(1/sqrt 2)) / 2
constexpr double kTailTolerance = 2e-4;
// Half a unit of the fifth digit, and a little: TDEV's upper limit at AF 8 is
// 0.3671052, a hair above the rounding boundary of the printed 0.36710.
constexpr double kRoundingUnits = 0.55;

// P(chi^2 <= Edf Sigma^2 / Limit^2): the probability a published limit implies.
double TailOf(double limit, double sigma, double edf)
{
    return ChiSquaredCdf(edf * sigma * sigma / (limit * limit), edf);
}

TEST(StablePhaseFile, EveryRowOfEveryDeviation)
{
    const TPhaseData data = reference::StablePhaseFile();
    double worst = 0.0;
    for (const TStableTable& t : Tables()) {
        const TStabilityResult r = ComputeStability(t.Deviation, data, TTauSelection{});
        SCOPED_TRACE(std::string(DeviationName(t.Deviation)));
        EXPECT_EQ(r.Points, 1001);
        ASSERT_EQ(r.Rows.size(), t.Rows.size());
        for (size_t i = 0; i < t.Rows.size(); ++i) {
            const TStableRow& want = t.Rows[i];
            const TStabilityRow& got = r.Rows[i];
            SCOPED_TRACE("AF " + std::to_string(want.Af));
            EXPECT_EQ(got.Af, want.Af);
            EXPECT_DOUBLE_EQ(got.Tau, static_cast<double>(want.Af));
            EXPECT_EQ(got.N, want.N);
            ASSERT_TRUE(got.Min && got.Max);
            EXPECT_TRUE(reference::MatchesPrinted(got.Sigma.value(), want.Sigma, 5)) << *got.Sigma;
            // Below ten frequency values per factor (AF 128 and 256 here)
            // Stable32 repeats the shorter tau's noise type; we identify it at
            // the largest factor that has ten, AF 100, and say so in the row.
            if (1000 / want.Af < 10) {
                EXPECT_EQ(got.AlphaAf, 100);
                continue;
            }
            EXPECT_FALSE(got.AlphaAf);
            EXPECT_EQ(got.Alpha, want.Alpha);
            if (got.Edf > 100.0) {
                EXPECT_LE(reference::PrintedUnits(*got.Min, want.Min, 5), kRoundingUnits) << *got.Min;
                EXPECT_LE(reference::PrintedUnits(*got.Max, want.Max, 5), kRoundingUnits) << *got.Max;
                continue;
            }
            const double tailMin = 1.0 - TailOf(want.Min, *got.Sigma, got.Edf);
            const double tailMax = TailOf(want.Max, *got.Sigma, got.Edf);
            EXPECT_NEAR(tailMin, kOneSigmaTail, kTailTolerance) << "min, edf " << got.Edf;
            EXPECT_NEAR(tailMax, kOneSigmaTail, kTailTolerance) << "max, edf " << got.Edf;
            worst = std::max({worst, std::fabs(tailMin - kOneSigmaTail), std::fabs(tailMax - kOneSigmaTail)});
        }
    }
    std::cout << "largest tail difference of a published limit up to 100 degrees of freedom: " << worst
              << "\n";
}

TEST(StablePhaseFile, MtieOctaves)
{
    // Stable32's fast MTIE: windows of 2^k points, factor 2^k - 1.
    const std::vector<TStableRow> want = {
        {1, 1000, 0, 0, 5.0597e-01, 0},  {3, 998, 0, 0, 1.2984e+00, 0},   {7, 994, 0, 0, 2.2922e+00, 0},
        {15, 986, 0, 0, 2.9949e+00, 0},  {31, 970, 0, 0, 4.4550e+00, 0},  {63, 938, 0, 0, 6.5989e+00, 0},
        {127, 874, 0, 0, 6.8061e+00, 0}, {255, 746, 0, 0, 7.8205e+00, 0}, {511, 490, 0, 0, 7.8205e+00, 0},
    };
    const TStabilityResult r =
        ComputeStability(TDeviation::Mtie, reference::StablePhaseFile(), TTauSelection{});
    ASSERT_EQ(r.Rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(r.Rows[i].Af, want[i].Af);
        EXPECT_EQ(r.Rows[i].N, want[i].N);
        EXPECT_FALSE(r.Rows[i].Alpha || r.Rows[i].Min || r.Rows[i].Max);
        EXPECT_TRUE(reference::MatchesPrinted(r.Rows[i].Sigma.value(), want[i].Sigma, 5)) << *r.Rows[i].Sigma;
        // The sliding-window routine for any factor agrees with the halving one.
        const auto single = ComputeStabilityRow(TDeviation::Mtie, reference::StablePhaseFile(), want[i].Af);
        ASSERT_TRUE(single);
        EXPECT_DOUBLE_EQ(single->Sigma.value(), r.Rows[i].Sigma.value());
        EXPECT_EQ(single->N, r.Rows[i].N);
    }
}

} // namespace
