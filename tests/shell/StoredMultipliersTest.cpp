// The linear-combination multipliers in the settings file: every notation
// closing writes reads back on any desktop, anything else is told once and
// kept as it is.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ZV_Settings.h"
#include "shell/StartupSettings.h"
#include "shell/StoredMultipliers.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::kComma;
using zvtest::kDot;

struct TextCase {
    const char* text;
    bool onDot;   // readable on a point desktop
    bool onComma; // readable on a comma desktop
    double value;
};

// Closing writes the grouped text of the desktop it ran on; a file may have
// moved between desktops or been edited by hand.
constexpr TextCase kTexts[] = {
    {"0", true, true, 0},
    {"0.25", true, true, 0.25}, // written on a point desktop
    {"0,25", true, true, 0.25}, // written on a comma desktop
    {"1,000.00", true, true, 1000},
    {"1.000,00", true, true, 1000},
    {"-1,234,567.50", true, true, -1234567.5},
    {"1.50", true, true, 1.5},
    {"1,50", true, true, 1.5},
    {"1'000.00", true, true, 1000},
    {"1 000,00", true, true, 1000},
    {"1.5", true, false, 1.5}, // plain number of the point desktop only
    {"1,5", false, true, 1.5}, // plain number of the comma desktop only
    {"1E3", true, true, 1000},
    {"1,000", false, true, 1}, // plain on the comma desktop; no notation of
                               // the program on the point one
    {"1.000", true, false, 1},
    {"1,000,00", false, false, 0},
    {"1.000.00", false, false, 0},
    {"1,0000.00", false, false, 0},
    {"12,34.00", false, false, 0},
    {"1.000,005", false, false, 0},
    {"abc", false, false, 0},
    {"", false, false, 0},
    {"1,000.00x", false, false, 0},
};

TEST(StoredMultipliers, NotationsOfEveryDesktopAndPlainNumbers)
{
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(TStartupSettings::MultiplierFromText(c.text, kDot, v), c.onDot);
        if (c.onDot) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
        v = -1;
        EXPECT_EQ(TStartupSettings::MultiplierFromText(c.text, kComma, v), c.onComma);
        if (c.onComma) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(StoredMultipliers, WhatClosingWritesReadsBackOnBothDesktops)
{
    for (double value : {0.0, 0.25, -0.5, 1234.5, 1000.0, 999999.99, -123456789.0}) {
        for (const TFormatSettings& writer : {kDot, kComma}) {
            const std::string text = TStartupSettings::MultiplierText(value, writer);
            SCOPED_TRACE(text);
            for (const TFormatSettings& reader : {kDot, kComma}) {
                double v = NAN;
                ASSERT_TRUE(TStartupSettings::MultiplierFromText(text, reader, v));
                EXPECT_DOUBLE_EQ(v, value);
            }
        }
    }
}

TEST(StoredMultipliers, AnUnreadableTextIsToldOnceAndNeverOverwritten)
{
    TZVSettings s(kDot);
    s.WriteString("LinCombMult_02", "1.000,005");
    s.WriteString("LinCombMult_03", "1,000.00");
    TStoredMultipliers m;
    double v = -1;
    std::string problem;
    EXPECT_FALSE(m.Read(s, 2, v, problem));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(problem, "Settings: LinCombMult_02=\"1.000,005\" is not a number; channel 2 enters the linear "
                       "combination with 0, and the stored text is kept");
    EXPECT_FALSE(m.Read(s, 2, v, problem));
    EXPECT_EQ(problem, ""); // told once
    ASSERT_TRUE(m.Read(s, 3, v, problem));
    EXPECT_EQ(v, 1000);
    EXPECT_TRUE(problem.empty());

    // Closing: the unread key keeps its text while its multiplier is still
    // the 0 put in its place; channels never read (no activation) keep theirs.
    for (int ch = 1; ch <= 24; ++ch)
        m.Write(s, ch, ch == 3 ? 1234.5 : 0.0);
    EXPECT_EQ(s.ReadString("LinCombMult_02", "?"), "1.000,005");
    EXPECT_EQ(s.ReadString("LinCombMult_03", "?"), "1,234.50");
    EXPECT_EQ(s.ReadString("LinCombMult_05", "?"), "?");
    // A value the user gives the channel is written.
    m.Write(s, 2, 0.5);
    EXPECT_EQ(s.ReadString("LinCombMult_02", "?"), "0.50");
}

TEST(StoredMultipliers, AMissingKeyIsAddedAsZeroAndWrittenBack)
{
    TZVSettings s(kComma);
    TStoredMultipliers m;
    double v = -1;
    std::string problem;
    ASSERT_TRUE(m.Read(s, 24, v, problem));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(s.Lines(), std::vector<std::string>{"LinCombMult_24=0"});
    m.Write(s, 24, 0);
    EXPECT_EQ(s.Lines(), std::vector<std::string>{"LinCombMult_24=0,00"});
    EXPECT_FALSE(m.Read(s, 25, v, problem));
    EXPECT_FALSE(m.WasRead(0));
}

} // namespace
