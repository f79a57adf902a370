// The grouped number texts of the multipliers and the graph's time labels:
// written and read the same whatever locale the process runs in.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/CommonTypes.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::kComma;
using zvtest::kDot;

// Each case gives a value and the exact text expected under point-decimal and comma-decimal format
// settings.
struct GroupedCase {
    double value;
    const char* dot;   // point desktop
    const char* comma; // comma desktop
};

constexpr GroupedCase kGroupedCases[] = {
    {0.25, "0.25", "0,25"},
    {0.1, "0.10", "0,10"},
    {1234.5, "1,234.50", "1.234,50"},
    {-1000, "-1,000.00", "-1.000,00"},
    {123456789.123, "123,456,789.00", "123.456.789,00"}, // 9 significant digits
    {1e-9, "0.00", "0,00"},
    {-0.001, "0.00", "0,00"},
};

TEST(NumberTexts, GroupedTextIsTheSameUnderACommaProcessLocale)
{
    zvtest::CommaDecimalLocale de;
    if (!de.Active())
        GTEST_SKIP() << "no de_DE locale installed";
    for (const GroupedCase& c : kGroupedCases) {
        SCOPED_TRACE(c.dot);
        // Under a comma process locale the dot form is unchanged, so the text follows only the
        // TFormatSettings passed in.
        EXPECT_EQ(FormatGrouped2(c.value, kDot), c.dot);
        EXPECT_EQ(FormatGrouped2(c.value, kComma), c.comma);
    }
}

TEST(NumberTexts, GroupedTextReadsBackInItsOwnFormat)
{
    for (const GroupedCase& c : kGroupedCases) {
        SCOPED_TRACE(c.dot);
        double dot = NAN, comma = NAN;
        // The arguments are the decimal separator, the group separator and the required count of
        // decimals.
        ASSERT_TRUE(TryGroupedToFloat(c.dot, dot, '.', ',', 2));
        ASSERT_TRUE(TryGroupedToFloat(c.comma, comma, ',', '.', 2));
        EXPECT_EQ(dot, comma);
        EXPECT_EQ(FormatGrouped2(dot, kDot), c.dot);
    }
}

TEST(NumberTexts, TheLongestGroupedTextsReadBack)
{
    // These values produce texts of hundreds of digits and groups, up to the largest finite double
    // in magnitude.
    for (double value : {1e300, -1.7976931348623157e308, 123456789e200}) {
        const std::string text = FormatGrouped2(value, kComma);
        double back = 0;
        ASSERT_TRUE(TryGroupedToFloat(text, back, ',', '.', 2)) << text.size();
        // The texts are compared rather than the values, because only 9 significant digits are
        // written and back may differ from value.
        EXPECT_EQ(FormatGrouped2(back, kComma), text);
    }
}

TEST(NumberTexts, GroupsNeverLookLikeTheDecimalSeparator)
{
    // "always ." chosen on a comma desktop
    const TFormatSettings same{'.', '.'};
    // When both separators are the same, the group separator becomes ',' beside a decimal '.', and
    // '.' beside a ','. The same happens when the group separator is '\0'.
    EXPECT_EQ(GroupSeparator(same), ',');
    EXPECT_EQ(FormatGrouped2(1234.5, same), "1,234.50");
    EXPECT_EQ(GroupSeparator(TFormatSettings{',', ','}), '.');
    EXPECT_EQ(GroupSeparator(TFormatSettings{',', '\0'}), '.');
}

TEST(NumberTexts, GroupedReadingRefusesMisplacedSeparators)
{
    struct Case {
        const char* text;
        int decimals;
        bool ok;
        double value;
    };
    // With -1, any count of decimals or none passes, but a trailing separator does not. With 2,
    // exactly two digits are needed. After the first group every group needs three digits. A sign
    // other than a single minus, a leading space, an exponent, an empty text and a bare minus are
    // all refused.
    const Case cases[] = {
        {"1,000.00", 2, true, 1000}, {"1000.00", 2, true, 1000}, {"12,345,678.90", 2, true, 12345678.9},
        {"-0.25", 2, true, -0.25},   {"1,000", -1, true, 1000},  {"1,000.5", -1, true, 1000.5},
        {"1,50", -1, false, 0},      {"1,50", 2, false, 0},      {"1.000,00", 2, false, 0},
        {"1,000,00", 2, false, 0},   {"1,0000.00", 2, false, 0}, {",100.00", 2, false, 0},
        {"1,000.", -1, false, 0},    {"1,000.0", 2, false, 0},   {"1,000", 2, false, 0},
        {"+1.00", 2, false, 0},      {" 1.00", 2, false, 0},     {"1e3", -1, false, 0},
        {"--1.00", 2, false, 0},     {"", -1, false, 0},         {"-", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(TryGroupedToFloat(c.text, v, '.', ',', c.decimals), c.ok);
        if (c.ok) {
            // DOUBLE_EQ allows a few ULPs, since 12345678.9 has no exact double.
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    double v = 0;
    EXPECT_FALSE(TryGroupedToFloat("1.00", v, '.', '.', 2)); // separators must differ
}

TEST(NumberTexts, OwnTextsDoNotFollowTheProcessLocale)
{
    zvtest::CommaDecimalLocale de;
    if (!de.Active())
        GTEST_SKIP() << "no de_DE locale installed";
    double v = 0;
    // TryStrToFloat takes its separator from the settings, not from the comma process locale set
    // above.
    ASSERT_TRUE(TryStrToFloat("0.25", v, kDot));
    EXPECT_EQ(v, 0.25);
    ASSERT_TRUE(TryStrToFloat("1234,5", v, kComma));
    EXPECT_EQ(v, 1234.5);
    EXPECT_EQ(FloatToStr(12.25, kDot), "12.25");
    EXPECT_EQ(FormatFixed2(0.1, kDot), "0.10");
}

} // namespace
