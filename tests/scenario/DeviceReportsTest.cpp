// What the counter reports reaches the user: report modes and gate
// intervals chosen by commands (here from an RPC client of the program's
// local server), the raw-data warning, overflow runs, re-sync lines in the
// measurement logs, and device error reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

constexpr const char* ModeNames[] = {
    "Phase",   "Phase Average", "Frequency", "Frequency Average", "Phase Difference", "Phase Avg Difference",
    "Raw Data"};
constexpr const char* RawWarning = "WARNING: Raw data mode only useful with 1 ms interval";
constexpr const char* ResyncText = "Re-sync after lost data (simulated) at report 40";

TEST(DeviceReports, ModesGatesOverflowsResyncAndErrorsReachTheUser)
{
    const uint16_t rpcPort = FreePort();
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=4 gate=3 overflow=20:3,60:4 resync=40 error=50:7E10");
    p.WriteSettings(p.BaseSettings() +
                    "Phase_Log=True\nFrequ_Log=True\nPhDff_Log=True\nRunLocalRpcServer=True\n" +
                    "LocalRpcServerPort=" + std::to_string(rpcPort) + "\n");
    p.Start();

    // Two overflow runs: one warning each; the injected error is listed.
    ASSERT_TRUE(p.WaitForMessage("Device error (simulated) at report 50", milliseconds(15000)))
        << p.Output() << p.Messages();
    ASSERT_TRUE(WaitUntil([&] { return CountOf(p.Messages(), "Device overflow! Data lost!") >= 2; },
                          milliseconds(5000)))
        << p.Messages();
    EXPECT_NE(p.Messages().find("ERROR: 7E10;Device error (simulated) at report 50"), std::string::npos);

    LineClient rpc(rpcPort);
    ASSERT_TRUE(rpc.Connected());
    auto command = [&](const std::string& hex, const std::string& expected) {
        rpc.Send("C " + hex);
        EXPECT_TRUE(p.WaitForMessage(expected, milliseconds(5000))) << "after C " << hex << "\n"
                                                                    << p.Messages();
    };
    for (int mode = 1; mode <= 6; ++mode) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "C%d", mode);
        command(hex, std::string("Mode setting changed to ") + ModeNames[mode]);
    }
    // Raw data at 10 ms: warned; at 1 ms: quiet; at 100 ms: warned again.
    EXPECT_EQ(CountOf(p.Messages(), RawWarning), 1u);
    command("A0", "Interval setting changed to   1ms");
    command("A6", "Interval setting changed to 100ms");
    EXPECT_EQ(CountOf(p.Messages(), RawWarning), 2u);
    command("C0", "Mode setting changed to Phase");
    command("A3", "Interval setting changed to  10ms");
    const size_t phaseRecords = RecordValues(p.LogFile("_Phase.txt")).size();
    EXPECT_TRUE(WaitUntil([&] { return RecordValues(p.LogFile("_Phase.txt")).size() > phaseRecords + 10; },
                          milliseconds(5000)));
    ASSERT_EQ(p.Close(), 0) << p.Output();

    // Still one warning per overflow run, whatever came later.
    EXPECT_EQ(CountOf(p.Messages(), "WARNING: Device overflow! Data lost!"), 2u);
    EXPECT_NE(p.DebugLog().find("ReportAuswerten: Reihe der OverflowBits beendet, Counter=3"),
              std::string::npos);
    EXPECT_NE(p.DebugLog().find("ReportAuswerten: Reihe der OverflowBits beendet, Counter=4"),
              std::string::npos);
    // The re-sync is listed (as the counter's error report) and marked in every log.
    EXPECT_NE(p.Messages().find("ERROR: 7F51;" + std::string(ResyncText)), std::string::npos);
    for (const char* kind : {"_Phase.txt", "_Frequ.txt", "_PhDff.txt"}) {
        const auto free = FreeLines(p.LogFile(kind));
        EXPECT_EQ(std::count(free.begin(), free.end(), ResyncText), 1) << kind;
    }
}

} // namespace
