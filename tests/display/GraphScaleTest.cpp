#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "display/GraphScale.h"
#include "tests/support/TestSupport.h"

namespace {

struct DeflectionCase {
    const char* name;
    TGraphQuantity quantity;
    double scale, phaDiff, frequConv, nomFrequ;
    double expected;
};

void PrintTo(const DeflectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class GraphDeflectionTest : public ::testing::TestWithParam<DeflectionCase> {};

TEST_P(GraphDeflectionTest, PixelsAboveCentre)
{
    const DeflectionCase& c = GetParam();
    EXPECT_NEAR(GraphDeflection(c.quantity, c.scale, c.phaDiff, c.frequConv, c.nomFrequ), c.expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Quantities, GraphDeflectionTest,
    ::testing::Values(
        // 0.001 periods at 10 MHz are 100 ps: half a division of 200 ps
        DeflectionCase{"PhaDiff100ps", TGraphQuantity::PhaDiff, 200, 0.001, 1e7, 0, 50},
        DeflectionCase{"PhaDiffNegative5MHz", TGraphQuantity::PhaDiff, 100, -0.0005, 5e6, 0, -100},
        DeflectionCase{"PhaDiffNoFrequency", TGraphQuantity::PhaDiff, 200, 0.5, 0, 0, 0},
        // 2E-10 relative is 200E-12: one division of 200
        DeflectionCase{"RelFreOneDivision", TGraphQuantity::RelFre, 200, 0, 1e7 * (1 + 2e-10), 1e7, 100},
        DeflectionCase{"RelFreNoNominal", TGraphQuantity::RelFre, 200, 0, 1e7, 0, 0},
        // 200 µHz above the nominal frequency: one division of 200 µHz
        DeflectionCase{"AbsFreOneDivision", TGraphQuantity::AbsFre, 200, 0, 1000.0002, 1000, 100}),
    [](const ::testing::TestParamInfo<DeflectionCase>& info) { return info.param.name; });

TEST(GraphTraceRowTest, ClampsChannelsInsideTheBorderAndRounds)
{
    EXPECT_EQ(GraphTraceRow(50, 2, 314), 107);
    EXPECT_EQ(GraphTraceRow(1e9, 3, 314), 3); // 157 - 154
    EXPECT_EQ(GraphTraceRow(-1e9, 3, 314), 311);
    EXPECT_EQ(GraphTraceRow(std::numeric_limits<double>::infinity(), 12, 314), 12);
    EXPECT_EQ(GraphTraceRow(std::nan(""), 1, 314), 157);
    // halves go to the even row
    EXPECT_EQ(GraphTraceRow(0, 1, 315), 158);
    EXPECT_EQ(GraphTraceRow(1, 1, 315), 156);
    EXPECT_EQ(GraphCentreRow(314), 157);
    EXPECT_EQ(GraphCentreRow(315), 158);
}

TEST(GraphUnitLabelsTest, TextsPerQuantity)
{
    const TFormatSettings fmt{};
    const TGraphUnitLabels ps = GraphUnitLabels(TGraphQuantity::PhaDiff, 200, fmt);
    EXPECT_EQ(ps.Zero, "   0ps   ");
    EXPECT_EQ(ps.Plus, "200ps   ");
    EXPECT_EQ(ps.Minus, "-200ps   ");
    const TGraphUnitLabels rel = GraphUnitLabels(TGraphQuantity::RelFre, 49.6, fmt);
    EXPECT_EQ(rel.Zero, "   0   ");
    EXPECT_EQ(rel.Plus, "49.6E-12   ");
    EXPECT_EQ(rel.Minus, "-49.6E-12   ");
    const TGraphUnitLabels abs = GraphUnitLabels(TGraphQuantity::AbsFre, 1000, fmt);
    EXPECT_EQ(abs.Zero, "   0   ");
    EXPECT_EQ(abs.Plus, "1000\xB5Hz   ");
    EXPECT_EQ(abs.Minus, "-1000\xB5Hz   ");
}

TEST(GraphScaleTextTest, AsManyDecimalsAsTheScaleNeeds)
{
    const TFormatSettings dot{'.', ','};
    const TFormatSettings comma{',', '.'};
    EXPECT_EQ(GraphUnitLabels(TGraphQuantity::RelFre, 50.5, dot).Plus, "50.5E-12   ");
    EXPECT_EQ(GraphUnitLabels(TGraphQuantity::PhaDiff, 0.002, comma).Minus, "-0,002ps   ");
    EXPECT_EQ(GraphScaleText(50.5, 2, comma), "50,50");
    EXPECT_EQ(GraphScaleText(200, 2, dot), "200.00");
    EXPECT_EQ(GraphScaleText(0.005, 2, dot), "0.005");
    EXPECT_EQ(GraphScaleText(5000, 0, dot), "5000");
}

TEST(GraphScaleTextTest, OnlyAPositiveFiniteScaleIsValid)
{
    const struct {
        double Scale;
        bool Valid;
    } cases[] = {{200, true},
                 {0.01, true},
                 {0, false},
                 {-5, false},
                 {std::numeric_limits<double>::infinity(), false},
                 {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(GraphScaleValid(c.Scale), c.Valid) << c.Scale;
}

TEST(GraphTimeLabelTest, WholeSecondsFromTenMillisecondsOnTwoDecimalsBelow)
{
    const TFormatSettings dot{'.', ','};
    const TFormatSettings comma{',', '.'};
    EXPECT_EQ(GraphTimeLabel(99, 1000, dot), "100s");
    EXPECT_EQ(GraphTimeLabel(999, 20000, dot), "20000s");
    EXPECT_EQ(GraphTimeLabel(199, 10, dot), "2s");
    EXPECT_EQ(GraphTimeLabel(99, 1, dot), "0.10s");
    EXPECT_EQ(GraphTimeLabel(999, 5, comma), "5,00s");
}

} // namespace

namespace {

TEST(GraphTimeLabelTest, FractionsOfASecondUnderACommaProcessLocale)
{
    zvtest::CommaDecimalLocale de;
    if (!de.Active())
        GTEST_SKIP() << "no de_DE locale installed";
    EXPECT_EQ(GraphTimeLabel(99, 1, TFormatSettings{'.', ','}), "0.10s");
    EXPECT_EQ(GraphTimeLabel(99, 1, TFormatSettings{',', '.'}), "0,10s");
    EXPECT_EQ(GraphTimeLabel(999, 9, TFormatSettings{',', '.'}), "9,00s");
}

} // namespace
