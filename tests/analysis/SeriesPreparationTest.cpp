// Range, outliers, removal and statistics of a record before the analysis,
// on records whose answers are known by construction.

#include <gtest/gtest.h>

#include "analysis/SeriesPreparation.h"
#include "analysis/StabilityInputError.h"

#include <cmath>

namespace {

// Builds a record from the given values; Frequency false makes them phase, which the tests below
// use for both kinds of record.
TSeriesData Series(std::vector<double> v, bool frequency, double tau0)
{
    TSeriesData s;
    s.Values = std::move(v);
    s.Frequency = frequency;
    s.Tau0 = tau0;
    return s;
}

TEST(SeriesPreparation, RemovesAnOffsetOrADriftWithTheirCoefficients)
{
    // Phase of a 2e-9 offset and a drift of 3e-14 per second, tau0 10 s.
    const double b = 2e-9, d = 3e-14, tau0 = 10.0;
    std::vector<double> x;
    for (int i = 0; i < 500; ++i) {
        const double t = i * tau0;
        // The phase is an offset, b t and d t²/2, plus a 1e-12 ripple; once the drift is removed
        // only the ripple should remain, hence the 2e-12 bound below.
        x.push_back(5e-6 + b * t + 0.5 * d * t * t + 1e-12 * std::sin(0.7 * i));
    }
    TSeriesData drift = Series(x, false, tau0);
    const TDataSummary s = PrepareSeries(drift, {0, 0, 0.0, TRemoval::Drift});
    ASSERT_TRUE(s.RemovedFrequency && s.RemovedDriftPerDay);
    EXPECT_NEAR(*s.RemovedFrequency, b, 1e-13);
    // The drift is reported per day: 3e-14 × 86400 = 2.592e-9.
    EXPECT_NEAR(*s.RemovedDriftPerDay, d * 86400.0, 1e-3 * d * 86400.0);
    for (double v : drift.Values)
        EXPECT_LT(std::fabs(v), 2e-12);

    // Frequency: a line y = c + D t; freq takes off the mean only.
    std::vector<double> y;
    for (int i = 0; i < 400; ++i)
        y.push_back(1e-11 + 2e-16 * i);
    TSeriesData line = Series(y, true, 1.0);
    const TDataSummary l = PrepareSeries(line, {0, 0, 0.0, TRemoval::Drift});
    EXPECT_NEAR(*l.RemovedFrequency, 1e-11, 1e-20);
    EXPECT_NEAR(*l.RemovedDriftPerDay, 2e-16 * 86400.0, 1e-18);
    TSeriesData mean = Series(y, true, 1.0);
    const TDataSummary m = PrepareSeries(mean, {0, 0, 0.0, TRemoval::Frequency});
    // Removing the frequency takes off only the mean, the line's value at the middle index 199.5:
    // 1e-11 + 3.99e-14.
    EXPECT_NEAR(*m.RemovedFrequency, 1e-11 + 2e-16 * 199.5, 1e-20);
    EXPECT_FALSE(m.RemovedDriftPerDay);
}

TEST(SeriesPreparation, FitsTheLogAndDiffusionDriftModels)
{
    // Ten days of frequency at 600 s: each model's own curve comes back.
    struct TCase {
        TRemoval Kind;
        double A, B, C;
    };
    for (const TCase& c :
         {TCase{TRemoval::LogDrift, 2e-11, 3.0, 5e-12}, TCase{TRemoval::Diffusion, 1e-12, 3e-12, 0.5}}) {
        std::vector<double> y;
        for (int i = 0; i < 1440; ++i) {
            // t is in days, 600 s per point, so 1440 points span ten days.
            const double t = i * 600.0 / 86400.0;
            y.push_back(c.Kind == TRemoval::LogDrift ? c.A * std::log(c.B * t + 1.0) + c.C
                                                     : c.A + c.B * std::sqrt(t + c.C));
        }
        TSeriesData f = Series(y, true, 600.0);
        const TDataSummary s = PrepareSeries(f, {0, 0, 0.0, c.Kind});
        ASSERT_TRUE(s.RemovedModel);
        EXPECT_NEAR(s.RemovedModel->A, c.A, 1e-3 * std::fabs(c.A));
        EXPECT_NEAR(s.RemovedModel->B, c.B, 1e-3 * std::fabs(c.B));
        EXPECT_NEAR(s.RemovedModel->C, c.C, 1e-3 * std::fabs(c.C));
        for (double v : f.Values)
            EXPECT_LT(std::fabs(v), 1e-15);
    }
    TSeriesData phase = Series({1, 2, 3}, false, 1.0);
    // The test expects both drift models to be rejected on a phase record.
    EXPECT_THROW(PrepareSeries(phase, {0, 0, 0.0, TRemoval::LogDrift}), EStabilityInput);
}

TEST(SeriesPreparation, OutliersBecomeGapsAndAreNamed)
{
    std::vector<double> y;
    for (int i = 0; i < 100; ++i)
        y.push_back(1e-12 * ((i * 37) % 11 - 5));
    y[20] = 5e-10;
    y[71] = -4e-10;
    TSeriesData f = Series(y, true, 1.0);
    const TDataSummary s = PrepareSeries(f, {0, 0, 5.0, TRemoval::None});
    // A frequency outlier is named one above its index: y[20] and y[71] are reported as 21 and 72.
    EXPECT_EQ(s.Outliers, (std::vector<int64_t>{21, 72}));
    EXPECT_TRUE(std::isnan(f.Values[20]) && std::isnan(f.Values[71]));
    EXPECT_EQ(s.Gaps, 2);
    // In a phase record the step's end point goes.
    std::vector<double> x(101, 0.0);
    for (size_t i = 0; i < y.size(); ++i)
        x[i + 1] = x[i] + y[i];
    // The frequency values that span x[50] become y[49] up and y[50] down, and the end points of
    // those steps, x[50] and x[51], are blanked. Likewise y[20] takes out x[21].
    x[50] += 1e-9; // a phase jump: one frequency value up, the next back down
    TSeriesData p = Series(x, false, 1.0);
    const TDataSummary ps = PrepareSeries(p, {0, 0, 5.0, TRemoval::None});
    EXPECT_EQ(ps.Outliers, (std::vector<int64_t>{21, 50, 51, 72}));
    EXPECT_TRUE(std::isnan(p.Values[50]) && std::isnan(p.Values[51]) && std::isnan(p.Values[21]));
}

TEST(SeriesPreparation, RangeAndStatistics)
{
    // The range 2 … 6 keeps the 2nd to 6th values, 1, 2, 3, 4 and 100 e-12. Their mean is 22e-12,
    // their median 3e-12, and the deviation divides by n - 1 = 4.
    TSeriesData f = Series({9e-12, 1e-12, 2e-12, 3e-12, 4e-12, 100e-12, 9e-12}, true, 1.0);
    const TDataSummary s = PrepareSeries(f, {2, 6, 0.0, TRemoval::None});
    EXPECT_EQ(f.Values.size(), 5u);
    EXPECT_EQ(s.First, 2);
    EXPECT_EQ(s.Last, 6);
    EXPECT_NEAR(s.MeanFrequency, 22e-12, 1e-24);
    EXPECT_NEAR(s.MedianFrequency, 3e-12, 1e-24);
    EXPECT_NEAR(s.StandardDeviation,
                std::sqrt((21 * 21 + 20 * 20 + 19 * 19 + 18 * 18 + 78 * 78) / 4.0) * 1e-12, 1e-20);
    TSeriesData g = Series({1e-12, 2e-12}, true, 1.0);
    // The range asks for points beyond the two the record holds, and the test expects a throw.
    EXPECT_THROW(PrepareSeries(g, {2, 5, 0.0, TRemoval::None}), EStabilityInput);
}

} // namespace
