// Closing the program from outside: SIGTERM and SIGINT close it as closing
// its window does, a second signal ends it at once, and closing stays quick
// inside a long gate and while the report thread waits for the window.

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Written only by closing, so their presence shows that the file was saved.
bool SavedOnClose(const ProgramRunner& p)
{
    const auto keys = ParseSettings(p.Settings());
    return keys.count("LEDinactive_331") && keys.count("LinCombMult_24") && keys.count("FDIs_Menu");
}

void ExpectOrderlyClose(const ProgramRunner& p)
{
    const std::string debug = p.DebugLog();
    EXPECT_NE(debug.find("ZVAM_Graphic.FormClose END"), std::string::npos);
    EXPECT_NE(debug.find("TLogger.Destroy"), std::string::npos);
    EXPECT_NE(debug.find("Log file closed"), std::string::npos);
    EXPECT_TRUE(SavedOnClose(p));
}

class SignalClose : public testing::TestWithParam<int> {};

TEST_P(SignalClose, ClosesAsTheWindowDoes)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=6");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nFrequ_Log=True\n");
    p.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return RecordValues(p.LogFile("_Phase.txt")).size() >= 3; }, milliseconds(15000)))
        << p.Output();
    p.Signal(GetParam());
    ASSERT_EQ(p.WaitExit(milliseconds(5000)), 0) << p.Output();

    ExpectOrderlyClose(p);
    const std::string debug = p.DebugLog();
    EXPECT_NE(debug.find("Signal " + std::to_string(GetParam()) + " -> close main window"),
              std::string::npos);
    // Both measurement logs were closed in order.
    EXPECT_EQ(CountOf(debug, "DataSampler.Close: "), 2u);
    EXPECT_EQ(ParseSettings(p.Settings())["Phase_Log"], "True");
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalClose, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(Signals, SecondSignalEndsAtOnce)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=6");
    p.WriteSettings(p.BaseSettings());
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine("GetReportThread.Execute START", milliseconds(15000))) << p.Output();
    // Signals sent together merge into one: the second is sent once the
    // first has reached the window, while the close is still under way.
    p.Signal(SIGTERM);
    const auto end = Clock::now() + Scaled(milliseconds(5000));
    while (p.DebugLog().find("Signal 15 -> close main window") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    p.Signal(SIGTERM);
    // The second signal ends the program by the signal's default action. The
    // close the first one began takes only milliseconds now, so it may have
    // saved the settings already; whether it did is a matter of timing.
    EXPECT_EQ(p.WaitExit(milliseconds(2000)), 128 + SIGTERM);
}

// Closes the program and expects it to end in order within two seconds.
void CloseQuickly(ProgramRunner& p)
{
    const auto start = Clock::now();
    p.Signal(SIGTERM);
    const int status = p.WaitExit(milliseconds(10000));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(status, 0) << p.Output();
    EXPECT_LE(took, Scaled(milliseconds(2000)));
    ExpectOrderlyClose(p);
}

// Each case: the counter's options, the debug line that shows the moment to
// close at, and what the message list must hold afterwards.
struct TCloseCase {
    const char* Name;
    const char* Options;
    const char* Moment;
    const char* Listed;
};

class ClosingAt : public testing::TestWithParam<TCloseCase> {};

TEST_P(ClosingAt, EndsWithinTwoSecondsInOrder)
{
    const TCloseCase& c = GetParam();
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", c.Options);
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\n");
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine(c.Moment, milliseconds(15000))) << p.Output();
    std::this_thread::sleep_for(milliseconds(300)); // the box is up, the wait under way
    CloseQuickly(p);
    EXPECT_NE(p.Messages().find(c.Listed), std::string::npos) << p.Messages();
}

INSTANTIATE_TEST_SUITE_P(
    Closing, ClosingAt,
    testing::Values(
        // Inside a 20 s gate the report call returns every 100 ms.
        TCloseCase{"InsideATwentySecondGate", "channels=4 gate=13", "GetReportThread.Execute START", ""},
        // The fatal error's box is up while the report thread waits for the
        // window; the entry is listed once the box is answered (by the close).
        TCloseCase{"BehindAnErrorBoxTheThreadWaitsFor", "channels=4 gate=3 fatal=5",
                   "GetReportThread: Fatal error", "Fatal error of ZVM-SIM-1 (simulated)"},
        // Reopening a lost connection waits up to a second for the report
        // thread, which is itself waiting in the hand-over.
        TCloseCase{"WhileALostConnectionIsReopened", "channels=4 gate=3 lost=5",
                   "Terminate ReportThread: Wait...", "Connection to ZVM-SIM-1 lost (simulated)"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
