// Sharing one counter: instance A runs its local RPC and TCP servers on the
// simulated counter; instance B reads it over SERVER:, instance C over TCP:,
// and a plain line client listens to A's TCP server.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

/// Whether part appears in whole as one unbroken run.
bool IsRunOf(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    return !part.empty() && std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

std::string ClientSettings(const ProgramRunner& p, int type, uint16_t port)
{
    return p.BaseSettings() + "Phase_Log=True\nConnectionType=" + std::to_string(type) +
           "\nRemoteServerIP=127.0.0.1\nRemoteServerPort=" + std::to_string(port) + "\n";
}

TEST(Sharing, RemoteInstancesLogTheSameValuesAsTheSharingOne)
{
    const uint16_t rpcPort = FreePort();
    const uint16_t tcpPort = FreePort();
    ASSERT_NE(rpcPort, tcpPort);

    ProgramRunner a;
    a.SetEnv("ZVAM_SIM_OPTIONS", "channels=6 gate=6 seed=11");
    a.WriteSettings(a.BaseSettings() +
                    "Phase_Log=True\nRunLocalRpcServer=True\nLocalRpcServerPort=" + std::to_string(rpcPort) +
                    "\nRunLocalTcpServer=True\nLocalTcpServerPort=" + std::to_string(tcpPort) + "\n");
    a.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return RecordValues(a.LogFile("_Phase.txt")).size() >= 2; }, milliseconds(15000)))
        << a.Output();

    ProgramRunner b; // SERVER:
    b.WriteSettings(ClientSettings(b, 3, rpcPort));
    b.Start();
    ProgramRunner c; // TCP:
    c.WriteSettings(ClientSettings(c, 6, tcpPort));
    c.Start();
    LineClient listener(tcpPort);
    ASSERT_TRUE(listener.Connected());

    for (ProgramRunner* p : {&b, &c})
        ASSERT_TRUE(WaitUntil([&] { return RecordValues(p->LogFile("_Phase.txt")).size() >= 10; },
                              milliseconds(20000)))
            << p->Output() << p->Messages();
    listener.ReadFor(milliseconds(300));

    // The remote instances close first, so that all their reports are in A's log.
    ASSERT_EQ(b.Close(), 0) << b.Output();
    ASSERT_EQ(c.Close(), 0) << c.Output();
    ASSERT_EQ(a.Close(), 0) << a.Output();

    const auto aValues = RecordValues(a.LogFile("_Phase.txt"));
    for (ProgramRunner* p : {&b, &c}) {
        auto values = RecordValues(p->LogFile("_Phase.txt"));
        // The first report after connecting may already have been logged
        // by A before the remote side joined: compare from the second on.
        ASSERT_GE(values.size(), 10u);
        values.erase(values.begin());
        EXPECT_TRUE(IsRunOf(values, aValues)) << "first remote record: " << values.front();
        EXPECT_TRUE(p->Messages().find("ERROR") == std::string::npos) << p->Messages();
    }

    // A TCP: connection cannot change the counter's mode: the box is disabled.
    EXPECT_NE(c.DebugLog().find("ComboMode.Enabled=False"), std::string::npos);
    EXPECT_EQ(b.DebugLog().find("ComboMode.Enabled=False"), std::string::npos);

    // The plain client received A's phase records as report-log lines.
    std::vector<std::string> logLines;
    for (const auto& line : listener.Lines())
        if (line.starts_with("L0 "))
            logLines.push_back(line.substr(3));
    ASSERT_GE(logLines.size(), 5u) << listener.Received().substr(0, 500);
    EXPECT_EQ(listener.Lines().front(), "ZVAM TCP 1");
    std::vector<std::string> withoutStamps;
    for (size_t i = 1; i < logLines.size(); ++i)
        withoutStamps.push_back(logLines[i].substr(18));
    EXPECT_TRUE(IsRunOf(withoutStamps, aValues)) << logLines[1];
}

} // namespace
