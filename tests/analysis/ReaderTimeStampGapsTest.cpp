// Gaps from the arrival stamps of a log: bursts, late reports and a drifting
// clock are no gaps; a lasting step is, of exactly its length.

#include "analysis/TimeStampGaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct TGapCase {
    const char* Name;
    double Tau0;
    int Points;
    std::map<int, int> Lost;         // before point i, that many points lost
    int64_t (*Delay)(int i);         // arrival delay in ms of point i
    double ClockRate;                // the computer's clock against the counter's
    std::map<int, int64_t> Expected; // missing before record j (by record index)
};

int64_t NoDelay(int)
{
    return 3;
}
// Short gates reach the program ten at a time, 10 ms apart.
int64_t Burst(int i)
{
    return 9 - i % 10;
}
int64_t Burst10(int i)
{
    return 10 * (9 - i % 10);
}
// One report arrives 1.5 s late and the next 1500 arrive with it.
int64_t Stall(int i)
{
    return i >= 2000 && i < 3500 ? 2 + 3500 - i : 2;
}

TEST(TimeStampGaps, FindsLastingStepsOnly)
{
    const TGapCase cases[] = {
        {"steady 1 s", 1.0, 100, {{40, 3}}, NoDelay, 1.0, {{40, 3}}},
        {"bursts at 1 ms", 0.001, 20000, {{5000, 50}, {12000, 7}}, Burst, 1.0, {{5000, 50}, {12000, 7}}},
        {"a stall is no gap", 0.001, 6000, {}, Stall, 1.0, {}},
        {"a stall after a loss", 0.001, 6000, {{2000, 20}}, Stall, 1.0, {{2000, 20}}},
        // The stamps' milliseconds make a step of one more or less at 1 ms; at 10 ms it is exact.
        {"clock 20 ppm fast", 0.01, 200000, {{150000, 4}}, Burst10, 1.00002, {{150000, 4}}},
        {"clock 20 ppm slow", 0.01, 200000, {{1000, 1}}, Burst10, 0.99998, {{1000, 1}}},
        {"clock 20 ppm slow at 1 ms", 0.001, 200000, {}, Burst, 0.99998, {}},
        {"replay faster than real time", 1.0, 500, {{100, 2}}, NoDelay, 0.0, {}},
    };
    for (const TGapCase& c : cases) {
        std::vector<int64_t> stamps;
        int64_t index = 0;
        for (int i = 0; i < c.Points; ++i) {
            const auto lost = c.Lost.find(i);
            if (lost != c.Lost.end())
                index += lost->second;
            // Milliseconds since the start, cut to whole ones as the program stamps them.
            const double t = static_cast<double>(index) * (c.Tau0 * 1000.0) * c.ClockRate + 1e-6;
            stamps.push_back(1'000'000 + static_cast<int64_t>(std::floor(t)) +
                             c.Delay(static_cast<int>(index)));
            ++index;
        }
        const auto missing = MissingFromTimeStamps(stamps, {}, c.Tau0);
        ASSERT_EQ(missing.size(), stamps.size());
        std::map<int, int64_t> found;
        for (size_t j = 0; j < missing.size(); ++j)
            if (missing[j] != 0)
                found[static_cast<int>(j)] = missing[j];
        EXPECT_EQ(found, c.Expected) << c.Name;
    }
}

TEST(TimeStampGaps, KnownMissingPointsAreNotCountedTwice)
{
    std::vector<int64_t> stamps, known;
    for (int i = 0; i < 50; ++i) {
        stamps.push_back(1000 * (i < 20 ? i : i + 2));
        known.push_back(i == 20 ? 2 : 0);
    }
    const auto missing = MissingFromTimeStamps(stamps, known, 1.0);
    for (const int64_t m : missing)
        EXPECT_EQ(m, 0);
}

} // namespace
