// The simulated counter's value records, character for character.

#include "ReportFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(QzSimReportFormat, ValueRecords)
{
    struct Case {
        int64_t whole;
        double frac;
        char sep;
        const char* periods;
    } cases[] = {
        {0, 0.0, '.', "+000000000000.000000000000"},
        {123456, 0.789012345678, '.', "+000000123456.789012345678"},
        {-1, 0.25, ',', "-000000000000,750000000000"},
        {5, 0.9999999999996, '.', "+000000000006.000000000000"}, // the decimals carry
        {1000000000005, 0.5, '.', "+000000000005.500000000000"}, // the field wraps at 10^12
        {7, -2.5, '.', "+000000000004.500000000000"},
        {999999999999, 0.999999999999, ',', "+999999999999,999999999999"},
    };
    for (const auto& c : cases) {
        std::string out = "|";
        qzsim::AppendPeriods(out, c.whole, c.frac, c.sep);
        EXPECT_EQ(out, std::string("|") + c.periods) << c.whole << " " << c.frac;
    }
    std::string kHz;
    qzsim::AppendKiloHertz(kHz, 10000, 0.000000123456789, ',');
    EXPECT_EQ(kHz, "+00010000,0000001234567890");
}

} // namespace
