// The live stability on the real program: the window open at the last close
// opens again with its choices, a new run starts on a change of the gate
// interval, reports lost while the program stood still become gaps of the
// right length, and closing keeps the window's settings.

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>
#include <vector>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

TEST(StabilityWindow, RunsRestartOnGateChangeLossesAreGapsAndSettingsSurvive)
{
    const uint16_t rpcPort = FreePort();
    ProgramRunner p;
    p.SetEnv("ZVAM_SIM_OPTIONS", "channels=6 gate=3");
    p.WriteSettings(p.BaseSettings() +
                    "RunLocalRpcServer=True\nLocalRpcServerPort=" + std::to_string(rpcPort) +
                    "\nStab_Visible=True\nStab_Deviation=mdev\nStab_Source=Phase\nStab_Channels=2,5\n"
                    "Stab_Top=40\nStab_Left=60\nStab_Width=800\nStab_Height=650\n");
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine("FormStability.Show", milliseconds(15000))) << p.Output() << p.DebugLog();
    ASSERT_TRUE(p.WaitForDebugLine("LiveStability: new run (acquisition started), mode 0, gate 10 ms",
                                   milliseconds(10000)))
        << p.DebugLog();

    LineClient rpc(rpcPort);
    ASSERT_TRUE(rpc.Connected());
    rpc.Send("C A0"); // 1 ms gate
    ASSERT_TRUE(p.WaitForDebugLine("LiveStability: new run (gate interval changed), mode 0, gate 1 ms",
                                   milliseconds(10000)))
        << p.DebugLog();
    // The clear-buffer command of the start may have dropped a gate or two;
    // nothing else was lost so far.
    const auto losses = [](const std::string& text) {
        std::vector<long> out;
        static const std::regex lost("LiveStability: (\\d+) gates lost");
        for (auto i = std::sregex_iterator(text.begin(), text.end(), lost); i != std::sregex_iterator(); ++i)
            out.push_back(std::stol((*i)[1]));
        return out;
    };
    const std::vector<long> startLosses = losses(p.DebugLog());
    for (const long l : startLosses)
        EXPECT_LE(l, 20) << "only the start-up clear";

    // The program stands still for two seconds: the counter's buffer runs
    // over and it drops the oldest reports. The phase tells how many.
    std::this_thread::sleep_for(milliseconds(500));
    p.Signal(SIGSTOP);
    std::this_thread::sleep_for(milliseconds(2000));
    p.Signal(SIGCONT);
    ASSERT_TRUE(p.WaitForMessage("Device overflow! Data lost!", milliseconds(10000))) << p.Messages();
    std::vector<long> all;
    for (int wait = 0; wait < 100 && (all = losses(p.DebugLog())).size() <= startLosses.size(); ++wait)
        std::this_thread::sleep_for(milliseconds(100));
    ASSERT_GT(all.size(), startLosses.size()) << p.DebugLog();
    const long lost = all[startLosses.size()];
    EXPECT_GE(lost, 500) << "about the time the program stood still, less the counter's buffer";
    EXPECT_LE(lost, 2200);
    const std::string log = p.DebugLog();
    // A loss is no new run.
    EXPECT_EQ(CountOf(log, "LiveStability: new run"), 2u) << log;

    ASSERT_EQ(p.Close(), 0) << p.Output();
    const auto s = ParseSettings(p.Settings());
    EXPECT_EQ(s.at("Stab_Visible"), "True");
    EXPECT_EQ(s.at("Stab_Deviation"), "mdev");
    EXPECT_EQ(s.at("Stab_Source"), "Phase");
    EXPECT_EQ(s.at("Stab_Channels"), "2,5");
    EXPECT_EQ(s.at("Stab_Width"), "800");
    EXPECT_EQ(s.at("Stab_Height"), "650");
}

} // namespace
