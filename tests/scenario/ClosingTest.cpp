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
    ASSERT_TRUE(WaitUntil([&] { return RecordValues(p.LogFile("_Phase.txt")).size() >= 3; }, milliseconds(15000)))
        << p.Output();
    p.Signal(GetParam());
    ASSERT_EQ(p.WaitExit(milliseconds(5000)), 0) << p.Output();

    ExpectOrderlyClose(p);
    const std::string debug = p.DebugLog();
    EXPECT_NE(debug.find("Signal " + std::to_string(GetParam()) + " -> close main window"), std::string::npos);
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
    EXPECT_EQ(p.WaitExit(milliseconds(2000)), 128 + SIGTERM);
    EXPECT_FALSE(SavedOnClose(p));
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

TEST(Closing, InsideATwentySecondGate)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=13");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\n");
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine("GetReportThread.Execute START", milliseconds(15000))) << p.Output();
    std::this_thread::sleep_for(milliseconds(500));
    CloseQuickly(p);
}

// The counter's fatal error is shown in a box while the report thread waits
// for the window; the close must not hang behind that box.
TEST(Closing, WhileTheReportThreadWaitsBehindAnErrorBox)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=3 fatal=5");
    p.WriteSettings(p.BaseSettings());
    p.Start();
    // The box comes first; the entry is listed once it is answered.
    ASSERT_TRUE(p.WaitForDebugLine("GetReportThread: Fatal error", milliseconds(15000))) << p.Output();
    std::this_thread::sleep_for(milliseconds(300));
    CloseQuickly(p);
}

// A lost connection is reopened at once; the reopening waits up to a second
// for the report thread that is itself waiting in the hand-over.
TEST(Closing, WhileALostConnectionIsReopened)
{
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=3 lost=5");
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\n");
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine("Terminate ReportThread: Wait...", milliseconds(15000))) << p.Output();
    CloseQuickly(p);
    EXPECT_NE(p.Messages().find("Connection to ZVM-SIM-1 lost (simulated)"), std::string::npos);
}

} // namespace
