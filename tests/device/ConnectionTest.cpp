/*
 * Checks `TQZ_Connection`, which opens the counter library through a device API and reports
 * through a host interface. `ScriptedApi` replays queued open results and fixed server answers,
 * and `RecordingHost` records every call the connection makes back to the window. Each
 * `ConnectionTest` gets a fresh pair, with the connection wired to both.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "device/QZ_Connection.h"
#include "tests/support/NullDeviceApi.h"

namespace {

// A counter library whose open results and server answers are scripted.
class ScriptedApi : public TNullDeviceApi {
public:
    // Results for successive `OpenPort` calls; once the queue is empty every open succeeds with 1.
    std::deque<int> openResults;
    std::vector<std::string> opened;
    int closes = 0;
    uint16_t rpcPortChosen = 0;
    bool rpcThrows = false;
    uint8_t tcpAnswer = 1;
    uint16_t tcpPortChosen = 0;

    // Records each open string and returns the next scripted result, setting the error text for
    // any result other than 1.
    int OpenPort(const std::string& s, std::string& error) override
    {
        opened.push_back(s);
        const int r = openResults.empty() ? 1 : openResults.front();
        if (!openResults.empty())
            openResults.pop_front();
        if (r != 1)
            error = "no device";
        return r;
    }
    // Returns the running count of closes, so a test can tell how many `ClosePort` calls were
    // made.
    int ClosePort() override { return ++closes; }
    int GetReport(char, std::string&) override { return 0; }
    // A requested port of 0 is replaced by `rpcPortChosen`, the way a library reports a port it
    // picked.
    uint8_t StartRpcServer(uint16_t& port, std::string& error) override
    {
        if (rpcThrows)
            throw std::runtime_error("rpc broken");
        if (port == 0)
            port = rpcPortChosen;
        return 1;
    }
    // Works like the RPC server but answers with `tcpAnswer`, so a test can make the start fail
    // with 0.
    uint8_t StartTcpServer(uint16_t& port) override
    {
        if (port == 0)
            port = tcpPortChosen;
        return tcpAnswer;
    }
    std::string TcpServerError() override { return "port in use"; }
};

class RecordingHost : public TQZ_ConnectionHost {
public:
    std::vector<bool> acquisition;
    bool startingUp = false;
    bool commandsEnabled = true;
    int restarts = 0, reCenterClears = 0;
    std::vector<std::string> errorBoxes, errors, messages;
    std::deque<bool> answers;
    std::vector<std::pair<uint16_t, uint16_t>> ports;

    void StartAcquisition(bool on) override { acquisition.push_back(on); }
    bool StartingUp() override { return startingUp; }
    void ClearReCenterPending() override { ++reCenterClears; }
    void RestartGraph() override { ++restarts; }
    void SetCommandControlsEnabled(bool e) override { commandsEnabled = e; }
    void ErrorBox(const std::string& t) override { errorBoxes.push_back(t); }
    // Each question takes the next queued answer, so a test must queue one answer per question it
    // expects.
    bool YesNoBox(const std::string&) override
    {
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void MessageBox(const std::string& t) override { messages.push_back(t); }
    void AddError(const std::string& t) override { errors.push_back(t); }
    void SetLocalServerPorts(uint16_t r, uint16_t t) override { ports.emplace_back(r, t); }
};

class ConnectionTest : public ::testing::Test {
protected:
    ScriptedApi api;
    RecordingHost host;
    // Declared after `api` and `host`, so both exist before the connection is built with them.
    TQZ_Connection conn{api, host};
};

TEST_F(ConnectionTest, SuccessfulOpenStartsAcquisition)
{
    conn.OpenString = "";
    conn.OverflowCount = 5;
    // Acquisition is stopped before the open and started after it. The overflow count is reset and
    // the graph restarts once.
    conn.OpenDevice();
    EXPECT_TRUE(conn.Running);
    EXPECT_EQ(host.acquisition, (std::vector<bool>{false, true}));
    EXPECT_EQ(conn.OverflowCount, 0);
    EXPECT_EQ(host.restarts, 1);
    EXPECT_TRUE(host.commandsEnabled);
}

TEST_F(ConnectionTest, NothingOpensWhileStartingUp)
{
    host.startingUp = true;
    conn.OpenDevice();
    EXPECT_TRUE(api.opened.empty());
    EXPECT_TRUE(host.acquisition.empty());
}

TEST_F(ConnectionTest, NetworkDeviceRetriesAsLongAsUserSaysYes)
{
    // The `IP` prefix marks a network device, the only case below in which a failed open asks
    // whether to retry.
    conn.OpenString = "IP192.0.2.7";
    api.openResults = {0, 0, 0};
    host.answers = {true, true, false};
    host.commandsEnabled = false;
    conn.OpenDevice();
    EXPECT_EQ(api.opened.size(), 3u);
    EXPECT_EQ(host.errorBoxes.size(), 3u);
    // Each failed attempt shows an error box, adds the library's error, and asks; the third
    // answer, no, ends the retries.
    EXPECT_EQ(host.errors, (std::vector<std::string>{"no device", "no device", "no device"}));
    // After giving up, the open string is cleared and the command controls are enabled again.
    EXPECT_TRUE(conn.OpenString.empty());
    EXPECT_FALSE(conn.Running);
    EXPECT_TRUE(host.commandsEnabled);
}

TEST_F(ConnectionTest, OtherFailedOpenForgetsConnectionWithoutAsking)
{
    conn.OpenString = "SERVER:192.0.2.7";
    api.openResults = {0};
    conn.OpenDevice();
    EXPECT_TRUE(conn.OpenString.empty());
    EXPECT_EQ(host.errorBoxes.size(), 1u);
    // With the open string cleared, reopening closes the port but shows `No connection selected`
    // without opening anything.
    conn.ReopenDevice();
    EXPECT_EQ(host.messages, std::vector<std::string>{"No connection selected"});
    EXPECT_EQ(api.opened.size(), 1u);
    EXPECT_EQ(api.closes, 1);
}

TEST_F(ConnectionTest, ModeBoxIsDisabledExactlyWhileATcpServerConnectionIsOpen)
{
    conn.OpenString = "TCP:192.0.2.7:8081 USERID=2";
    conn.OpenDevice();
    EXPECT_FALSE(host.commandsEnabled);
    // A later successful open of anything else gives the mode back.
    for (const char* other : {"ZVM-SIM-1", "SERVER:192.0.2.7", "192.0.2.7:9999"}) {
        conn.OpenString = "TCP:192.0.2.7:8081";
        conn.ReopenDevice();
        ASSERT_FALSE(host.commandsEnabled);
        conn.OpenString = other;
        conn.ReopenDevice();
        EXPECT_TRUE(conn.Running) << other;
        EXPECT_TRUE(host.commandsEnabled) << other;
    }
}

TEST_F(ConnectionTest, ServersReportPortsAndFailures)
{
    api.rpcPortChosen = 8123;
    // Asking for port 0 stores the port the library chose and passes it on to the host.
    EXPECT_TRUE(conn.StartRpcServer(0));
    EXPECT_EQ(conn.LocalRpcPort, 8123);
    ASSERT_EQ(host.ports.size(), 1u);
    EXPECT_EQ(host.ports[0].first, 8123);
    EXPECT_FALSE(conn.StopRpcServer());

    api.rpcThrows = true;
    EXPECT_FALSE(conn.StartRpcServer(1));
    // An exception from the library is caught and shown in an error box with its message.
    EXPECT_EQ(host.errorBoxes.back(), "Local RPC Server Error: rpc broken");

    api.tcpAnswer = 0;
    EXPECT_FALSE(conn.StartTcpServer(8081));
    EXPECT_EQ(host.errors.back(), "Local TPC Server Error: port in use");
    EXPECT_EQ(host.errorBoxes.size(), 1u); // the TCP server reports through the list only
}

// The `ChangeWanted` checks compare a request with what is running: a request to run on 0 or on
// the chosen port wants no change. A different port or turning the server off wants one.
TEST_F(ConnectionTest, ServerOnAPortTheLibraryChoseIsNotRestartedByTheSameRequest)
{
    api.rpcPortChosen = 40123;
    api.tcpPortChosen = 40124;
    ASSERT_TRUE(conn.StartRpcServer(0));
    ASSERT_TRUE(conn.StartTcpServer(0));
    EXPECT_EQ(conn.LocalRpcPort, 40123);
    EXPECT_EQ(conn.LocalTcpPort, 40124);
    struct TCase {
        bool Run;
        uint16_t Port;
        bool Change;
    };
    // 0 is what was asked for; the chosen port is what an empty field shows
    // once the library told it.
    for (const TCase& c :
         {TCase{true, 0, false}, TCase{true, 40123, false}, TCase{true, 5000, true}, TCase{false, 0, true}}) {
        EXPECT_EQ(conn.RpcServerChangeWanted(c.Run, c.Port), c.Change) << c.Run << " " << c.Port;
        // Maps the RPC test port to the TCP server's chosen port; other ports are used as they
        // are.
        const uint16_t tcpPort = c.Port == 40123 ? 40124 : c.Port;
        EXPECT_EQ(conn.TcpServerChangeWanted(c.Run, tcpPort), c.Change) << c.Run << " " << tcpPort;
    }

    // A server that failed to start is tried again; one that is off stays off.
    api.tcpAnswer = 0;
    EXPECT_FALSE(conn.StartTcpServer(8081));
    // After a failed start, the same request counts as a change, so the server is tried again.
    EXPECT_TRUE(conn.TcpServerChangeWanted(true, 8081));
    EXPECT_FALSE(conn.TcpServerChangeWanted(false, 8081));
    // The RPC server is still running on its chosen port, so the failed TCP start does not affect
    // it.
    EXPECT_FALSE(conn.RpcServerChangeWanted(true, 40123));
}

TEST_F(ConnectionTest, ARecordingIsRecognisedAsTheLibraryReadsItsOpenString)
{
    // Leading blanks are skipped and `FILE:` is matched without regard to case, but the colon is
    // required and the prefix must come first.
    for (const auto& [open, replay] : {std::pair<const char*, bool>{"FILE:/data/run.txt", true},
                                       {"  file:run.txt", true},
                                       {"File:", true},
                                       {"FILE", false},
                                       {"", false},
                                       {"TCP:127.0.0.1", false},
                                       {"sim channels=24 gate=0", false},
                                       {"x FILE:run.txt", false}}) {
        conn.OpenString = open;
        EXPECT_EQ(conn.ReplaysRecording(), replay) << open;
    }
}

} // namespace
