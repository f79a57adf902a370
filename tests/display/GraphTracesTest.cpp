#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "display/GraphTraces.h"

namespace {

constexpr double F = 1e7; // 10 MHz: one period is 1e5 ps
constexpr int Height = 314;

using TNominal = std::array<double, TZVM_GraphColumn::MaxKanal + 1>;

TZVM_GraphColumn ColumnWithPs(int x, int ch, double ps)
{
    TZVM_GraphColumn c;
    c.X = x;
    c.FrequConv.fill(std::numeric_limits<double>::quiet_NaN());
    c.PhaDiff.fill(std::numeric_limits<double>::quiet_NaN());
    c.FrequConv[static_cast<size_t>(ch)] = F;
    c.PhaDiff[static_cast<size_t>(ch)] = ps * 1e-12 * F;
    return c;
}

std::array<bool, 25> AllEnabled()
{
    std::array<bool, 25> enabled{};
    enabled.fill(true);
    return enabled;
}

} // namespace

TEST(NextScaleStepTest, OneTwoFiveSeries)
{
    const struct {
        double In, Out;
    } cases[] = {{200, 200}, {201, 500},      {0.3, 0.5}, {1, 1}, {1.01, 2},
                 {7, 10},    {0.0011, 0.002}, {0, 0},     {-5, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NextScaleStep(c.In), c.Out) << c.In;
    EXPECT_EQ(NextScaleStep(std::numeric_limits<double>::infinity()), 0);
}

TEST(GraphTracesTest, RemoveOffsetTakesAwayThePhaseTrendAndLeavesTheNoise)
{
    // 3 ns offset, a frequency offset of 2 ps per report and white noise of +-1 ps.
    TGraphTraces traces;
    const TNominal nominal{};
    const auto enabled = AllEnabled();
    for (int t = 0; t < 200; ++t)
        traces.Take(ColumnWithPs(t, 2, 3000 + 2.0 * t + (t % 2 ? 1 : -1)), nominal);
    EXPECT_NEAR(traces.Value(199, 2, TGraphQuantity::PhaDiff, false), 3399, 1e-6);
    EXPECT_NEAR(traces.Value(199, 2, TGraphQuantity::PhaDiff, true), 1, 0.05);
    EXPECT_NEAR(traces.Value(198, 2, TGraphQuantity::PhaDiff, true), -1, 0.05);
    // 3399 ps on 141 pixels of half height: 2411 per division, the next step is 5000.
    EXPECT_DOUBLE_EQ(traces.FitScale(TGraphQuantity::PhaDiff, false, 12, enabled.data(), Height), 5000);
    EXPECT_LE(traces.FitScale(TGraphQuantity::PhaDiff, true, 12, enabled.data(), Height), 2);
    // The plain deflection is the plain view's arithmetic.
    double v = 0;
    ASSERT_TRUE(traces.Deflection(199, 2, TGraphQuantity::PhaDiff, 200, false, v));
    EXPECT_DOUBLE_EQ(v, GraphDeflection(TGraphQuantity::PhaDiff, 200, 3399e-12 * F, F, 0));
}

TEST(GraphTracesTest, FrequencyViewsTakeAwayTheRunsMeanFrequency)
{
    TGraphTraces traces;
    TNominal nominal{};
    nominal[1] = F;
    for (int t = 0; t < 100; ++t) {
        TZVM_GraphColumn c = ColumnWithPs(t, 1, 0);
        c.FrequConv[1] = F * (1 + 5e-12 + (t % 2 ? 1e-13 : -1e-13));
        traces.Take(c, nominal);
    }
    EXPECT_NEAR(traces.Value(99, 1, TGraphQuantity::RelFre, false), 5.1, 1e-3);
    EXPECT_NEAR(traces.Value(99, 1, TGraphQuantity::RelFre, true), 0.1, 1e-3);
    EXPECT_NEAR(traces.Value(99, 1, TGraphQuantity::AbsFre, true), 0.1 * 1e-12 * F * 1e6, 1e-2);
}

TEST(GraphTracesTest, AValueThatIsNotKnownEndsTheRunAndIsNotDrawn)
{
    TGraphTraces traces;
    const TNominal nominal{};
    for (int t = 0; t < 10; ++t)
        traces.Take(ColumnWithPs(t, 3, 100.0 * t), nominal);
    traces.Take(ColumnWithPs(10, 3, std::numeric_limits<double>::quiet_NaN()), nominal);
    // A re-centred phase after the gap: the old line would leave 5000 ps.
    traces.Take(ColumnWithPs(11, 3, 7000), nominal);
    traces.Take(ColumnWithPs(12, 3, 7010), nominal);
    double v = 0;
    EXPECT_FALSE(traces.Deflection(10, 3, TGraphQuantity::PhaDiff, 100, true, v));
    EXPECT_NEAR(traces.Value(11, 3, TGraphQuantity::PhaDiff, true), 0, 1e-9);
    EXPECT_NEAR(traces.Value(12, 3, TGraphQuantity::PhaDiff, true), 0, 1e-9);
    EXPECT_TRUE(traces.Holds(12));
    EXPECT_FALSE(traces.Holds(13));
    traces.Restart();
    EXPECT_FALSE(traces.Holds(12));
}

TEST(GraphTracesTest, FitLeavesOutDisabledChannelsAndKeepsNothingToFit)
{
    TGraphTraces traces;
    const TNominal nominal{};
    auto enabled = AllEnabled();
    EXPECT_EQ(traces.FitScale(TGraphQuantity::PhaDiff, false, 12, enabled.data(), Height), 0);
    TZVM_GraphColumn c = ColumnWithPs(5, 1, 10);
    c.FrequConv[2] = F;
    c.PhaDiff[2] = 1e6 * 1e-12 * F; // 1 µs on channel 2
    traces.Take(c, nominal);
    enabled[2] = false;
    // 10 ps on 141 pixels: 7.1 per division, the next step is 10.
    EXPECT_DOUBLE_EQ(traces.FitScale(TGraphQuantity::PhaDiff, false, 12, enabled.data(), Height), 10);
    enabled[2] = true;
    EXPECT_DOUBLE_EQ(traces.FitScale(TGraphQuantity::PhaDiff, false, 1, enabled.data(), Height), 10);
    EXPECT_DOUBLE_EQ(traces.FitScale(TGraphQuantity::PhaDiff, false, 2, enabled.data(), Height), 1e6);
}

// The fit keeps each column's largest value between calls: after any mix of
// new columns (a sweep overwriting old ones), restarts and changes of the
// quantity, offset choice or channels, it must equal a fit over every value.
TEST(GraphTracesTest, FitFollowsEveryTakenColumnAndEveryChoice)
{
    TGraphTraces traces;
    const TNominal nominal{0, F, F, F, F, F, F, F, F, F, F, F, F};
    auto enabled = AllEnabled();
    uint64_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    int x = 0;
    for (int round = 0; round < 300; ++round) {
        const int taken = static_cast<int>(next() * 40);
        for (int i = 0; i < taken; ++i, x = (x + 1) % TGraphTraces::Columns) {
            TZVM_GraphColumn c;
            c.X = x;
            for (int ch = 1; ch <= 12; ++ch) {
                // Now and then a burst, so that the fit moves both ways as
                // the sweep covers it; now and then no value.
                const double size = next() < 0.01 ? 1e4 : 10;
                c.FrequConv[static_cast<size_t>(ch)] = next() < 0.02 ? std::nan("") : F * (1 + 1e-9 * next());
                c.PhaDiff[static_cast<size_t>(ch)] = (next() - 0.5) * size * 1e-12 * F;
            }
            traces.Take(c, nominal);
        }
        if (round % 97 == 96)
            traces.Restart();
        // Each choice stays for some rounds, as it does on screen.
        const auto quantity = static_cast<TGraphQuantity>(round / 10 % 3);
        const bool removeOffset = round / 7 % 2 == 1;
        const int channels = 12 - round / 13 % 12;
        if (round % 11 == 10)
            enabled[static_cast<size_t>(1 + round % 7)] = !enabled[static_cast<size_t>(1 + round % 7)];
        double largest = 0;
        for (int col = 0; col < TGraphTraces::Columns; ++col)
            for (int ch = 1; ch <= channels; ++ch)
                if (traces.Holds(col) && enabled[static_cast<size_t>(ch)]) {
                    const double v = traces.Value(col, ch, quantity, removeOffset);
                    if (std::isfinite(v))
                        largest = std::max(largest, std::fabs(v));
                }
        const double expected = largest == 0 ? 0 : NextScaleStep(largest * 100 / (Height * 0.5 - 16));
        ASSERT_EQ(traces.FitScale(quantity, removeOffset, channels, enabled.data(), Height), expected)
            << "round " << round;
    }
}
