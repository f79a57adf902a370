// Time error from large phase counts: the digits below a picosecond survive
// a month of phase at 10 MHz, and the 12-digit field's wrap is undone.

#include "analysis/PhaseTimeError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A month at a 1 ms gate, 10 MHz exactly, and a month at 1 s with a nominal
// frequency that is not round (as the program's first frequency is): the
// phase is count f tau0 + x f, built exactly in integers, and x must come
// back to 1e-20 s. A plain conversion of the phase to double is off by ~4e-10 s.
TEST(PhaseTimeError, KeepsFemtosecondsAfterAMonth)
{
    struct TCase {
        double Nominal;
        double Tau0;
        int64_t Count;
        int64_t WholePerCount; // f tau0 = WholePerCount + Num / 1024
        int64_t Num;
    } cases[] = {
        {10e6, 0.001, 2'592'000'000, 10'000, 0},
        {10e6 + 371.0 / 1024, 1.0, 2'592'000, 10'000'000, 371},
        {5e6 + 1.0 / 1024, 2.0, 1'296'000, 10'000'000, 2},
    };
    for (const auto& c : cases) {
        for (const double x : {0.0, 1.234567e-15, -3.5e-12, 2.5e-9}) {
            const TPhaseTimeError toTime(c.Nominal, c.Tau0);
            // count (whole + num/1024) + x f, with the 1/1024 parts carried exactly.
            const int64_t parts = c.Count * c.Num;
            TSplitValue phase;
            phase.Int = c.Count * c.WholePerCount + parts / 1024;
            phase.Frac = static_cast<double>(parts % 1024) / 1024.0 + x * c.Nominal;
            const double expected = x;
            EXPECT_NEAR(toTime.TimeError(c.Count, phase), expected, 1e-20) << c.Nominal << " " << x;
            // The fault this guards against: the phase as one double.
            const double plain = (static_cast<double>(phase.Int) + phase.Frac -
                                  static_cast<double>(c.Count) * c.Nominal * c.Tau0) /
                                 c.Nominal;
            if (x == 1.234567e-15) {
                EXPECT_GT(std::fabs(plain - expected), 1e-16);
            }
        }
    }
}

TEST(PhaseTimeError, WrapTurnsChooseTheAdvanceClosestToTheExpected)
{
    struct TCase {
        TSplitValue Step;
        double Expected;
        int64_t Turns;
    } cases[] = {
        {{10'000'000, 0.25}, 1e7, 0},                     // an ordinary step
        {{10'000'000 - PhaseFieldModulus, 0.25}, 1e7, 1}, // across the wrap
        {{-2'000, -0.5}, 0.0, 0},                         // a phase difference going back a little
        {{PhaseFieldModulus - 5, 0.0}, 0.0, -1},          // a difference jumping up by a turn
        {{10'000'000, 0.0}, 1e7 + 2e12, 2},               // a long outage: the stamps decide
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhaseWrapTurns(c.Step, c.Expected), c.Turns) << c.Step.Int;
}

} // namespace
