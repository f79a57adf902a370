// The local RPC and TCP servers with real clients on loopback, the network
// forms of the open string, and two instances sharing one counter.

#include "QzSimTestHelpers.h"
#include "tests/support/TestSupport.h"

#include "LineProtocol.h"
#include "LineServer.h"
#include "NetCounterDaemon.h"
#include "Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

using namespace qztest;

namespace {

using TTestClient = TLineClient;

struct TServers {
    uint16_t rpcPort = 0;
    uint16_t tcpPort = 0;
    TServers()
    {
        const char* error = nullptr;
        EXPECT_EQ(QZ_StartRpcServer(&rpcPort, &error), 1) << (error ? error : "");
        EXPECT_EQ(QZ_StartTcpServer(&tcpPort), 1) << QZ_GetTcpServerError();
        EXPECT_NE(rpcPort, 0);
        EXPECT_NE(tcpPort, 0);
    }
    ~TServers()
    {
        EXPECT_EQ(QZ_StopRpcServer(), 0);
        EXPECT_EQ(QZ_StopTcpServer(), 0);
    }
};

TEST(QzSimServer, ClientsReceiveReportsLogLinesAndRpcCommands)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 pace=max seconds=off channels=2"), "");
    TServers servers;
    TTestClient rpc(servers.rpcPort);
    TTestClient tcp(servers.tcpPort);
    EXPECT_EQ(rpc.Line(), "ZVAM RPC 1");
    EXPECT_EQ(tcp.Line(), "ZVAM TCP 1");

    const TResult r = Get();
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(rpc.Line(), "R " + r.text);
    EXPECT_EQ(tcp.Line(), "R " + r.text);

    EXPECT_EQ(QZ_TcpReportLog("12:00:00.000 1 +1.5\r\n  second", 1), 1);
    EXPECT_EQ(tcp.Line(), "L1 12:00:00.000 1 +1.5");
    EXPECT_EQ(tcp.Line(), "L1   second");

    rpc.Write("C 81\n");
    EXPECT_EQ(rpc.Line(), "OK");
    tcp.Write("C 81\n");
    EXPECT_EQ(tcp.Line(), "ERR the TCP server takes no commands");
    rpc.Write("C 8\nhello\nPING\n");
    EXPECT_EQ(rpc.Line(), "ERR command needs 1 to 32 bytes as pairs of hexadecimal digits");
    EXPECT_EQ(rpc.Line(), "ERR unknown request");
    EXPECT_EQ(rpc.Line(), "PONG");
    bool sawVersion = false;
    for (int i = 0; i < 20 && !sawVersion; ++i) // data reports go first
        sawVersion = Get().text.rfind("7001;", 0) == 0;
    EXPECT_TRUE(sawVersion) << "the RPC client's command reached the device";

    // An endless line gets the client dropped; the others carry on.
    rpc.Write(std::string(20000, 'x'));
    EXPECT_TRUE(rpc.ClosedWithin(2000));
    const TResult next = Get();
    std::string line;
    do
        line = tcp.Line();
    while (line.rfind("R ", 0) == 0 && line != "R " + next.text);
    EXPECT_EQ(line, "R " + next.text);
}

TEST(QzSimServer, SlowClientIsDroppedAndCounted)
{
    zvtest::TempDir dir;
    setenv("ZVAM_DEBUG_FILE", dir.File("debug.txt").c_str(), 1);
    ASSERT_STREQ(QZ_Debug(1), "");
    {
        TClosePort closer;
        ASSERT_EQ(Open("ZVM-SIM-1 pace=max seconds=off channels=24"), "");
        TServers servers;
        TTestClient slow(servers.tcpPort);
        ASSERT_EQ(slow.Line(), "ZVAM TCP 1");
        // Never read: at about 650 bytes a report the allowance and the
        // socket buffers fill up soon, and the server lets go of the client.
        bool dropped = false;
        for (int i = 0; i < 400 && !dropped; ++i) {
            for (int k = 0; k < 1000; ++k)
                ASSERT_EQ(Get().code, 1);
            dropped = zvtest::ReadFile(dir.File("debug.txt")).find("dropped client") != std::string::npos;
        }
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(slow.ClosedWithin(5000));
    }
    QZ_Debug(0);
    unsetenv("ZVAM_DEBUG_FILE");
    const std::string log = zvtest::ReadFile(dir.File("debug.txt"));
    EXPECT_NE(log.find("TCP server: dropped client 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("1 dropped so far"), std::string::npos);
}

TEST(QzSimServer, ManyConnectsAndTooManyClients)
{
    qzsim::TLineServer::TSettings settings;
    settings.greeting = "ZVAM TCP 1\n";
    settings.maxClients = 3;
    auto silent = [](const qzsim::TRequest&, const qzsim::TLineServer::TPeer&) { return std::string(); };
    qzsim::TLineServer server(settings, silent);
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(server.Start(qzsim::LoopbackAddress, port, error)) << error;
    for (int i = 0; i < 300; ++i) {
        TTestClient c(port);
        ASSERT_TRUE(c.Connected());
        if (i % 3 == 0)
            c.Write("garbage\n");
    }
    // Connections are taken in order: once a new one is greeted, all the
    // closed ones have been taken, and the server forgets them soon after.
    bool greeted = false;
    for (int i = 0; i < 100 && !greeted; ++i) {
        TTestClient probe(port);
        greeted = probe.Line() == "ZVAM TCP 1";
    }
    EXPECT_TRUE(greeted);
    for (int i = 0; i < 200 && server.ClientCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.ClientCount(), 0u) << "every closed client is gone";
    TTestClient a(port), b(port), c(port);
    EXPECT_EQ(a.Line(), "ZVAM TCP 1");
    TTestClient d(port);
    EXPECT_EQ(b.Line(), "ZVAM TCP 1");
    EXPECT_EQ(c.Line(), "ZVAM TCP 1");
    EXPECT_EQ(d.Line(), "ERR too many clients");
    server.Broadcast("R 0900;x\n");
    EXPECT_EQ(a.Line(), "R 0900;x");
    EXPECT_EQ(b.Line(), "R 0900;x");
    server.Stop();
    EXPECT_EQ(b.Line(), "BYE server stopped");
}

TEST(QzSimServer, PortInUseIsAClearError)
{
    uint16_t port = 0;
    std::string error;
    qzsim::TFd holder = qzsim::Listen(qzsim::LoopbackAddress, port, error);
    ASSERT_TRUE(holder.Valid());
    uint16_t wanted = port;
    const char* text = nullptr;
    EXPECT_EQ(QZ_StartRpcServer(&wanted, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Cannot bind to 127.0.0.1:" + std::to_string(port)), std::string::npos);
    wanted = port;
    EXPECT_EQ(QZ_StartTcpServer(&wanted), 0);
    EXPECT_NE(std::string(QZ_GetTcpServerError()).find("Cannot bind"), std::string::npos);
}

TEST(QzSimServer, RefusedAndVanishingPeers)
{
    uint16_t port = 0;
    std::string error;
    {
        qzsim::TFd probe = qzsim::Listen(qzsim::LoopbackAddress, port, error);
    } // closed again: nobody listens there now
    EXPECT_NE(Open("SERVER:127.0.0.1:" + std::to_string(port)).find("Cannot connect to 127.0.0.1:"),
              std::string::npos);

    // A server that says BYE, and one that just hangs up.
    for (const bool sayBye : {true, false}) {
        qzsim::TLineServer::TSettings settings;
        settings.greeting = "ZVAM RPC 1\n";
        auto answer = [](const qzsim::TRequest&, const qzsim::TLineServer::TPeer&) {
            return std::string("OK\n");
        };
        auto server = std::make_unique<qzsim::TLineServer>(settings, answer);
        uint16_t serverPort = 0;
        ASSERT_TRUE(server->Start(qzsim::LoopbackAddress, serverPort, error));
        TClosePort closer;
        ASSERT_EQ(Open("SERVER:127.0.0.1:" + std::to_string(serverPort) + " USERID=1"), "");
        EXPECT_EQ(Send("\xA9"), 1);
        while (server->ClientCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server->Broadcast("R 0900;+000000000001.500000000000\n");
        TResult report;
        for (int i = 0; i < 80 && (report = Get(',')).code == 2; ++i) {
        }
        EXPECT_EQ(report.text, "0900;+000000000001,500000000000");
        if (sayBye)
            server->Stop();
        else
            server.reset();
        TResult r;
        for (int i = 0; i < 120 && (r = Get()).code == 2; ++i) {
        }
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.text.find("Connection to RPC server 127.0.0.1:" + std::to_string(serverPort)),
                  std::string::npos)
            << r.text;
    }
    EXPECT_NE(Open("TCP:127.0.0.1:" + std::to_string(port)).find("Cannot connect"), std::string::npos);
}

TEST(QzSimServer, NetworkCounterStreamsToTheLocalDataPort)
{
    qzsim::TSimConfig cfg;
    cfg.channels = 3;
    cfg.gateIndex = 0;
    qzsim::TNetCounterDaemon daemon(cfg);
    uint16_t ctrl = 0;
    std::string error;
    ASSERT_TRUE(daemon.Start(qzsim::LoopbackAddress, ctrl, error)) << error;
    {
        TClosePort closer;
        ASSERT_EQ(Open("127.0.0.1 ctrl=" + std::to_string(ctrl)), "");
        const std::string first = NextData(',');
        EXPECT_EQ(HeaderOf(first), 0x0000u);
        EXPECT_EQ(ValueRecords(first).size(), 3u);
        EXPECT_EQ(first[4 + 14], ',');
        EXPECT_EQ(Send("\xC2"), 1);
        std::string report;
        for (int i = 0; i < 200 && HeaderOf(report = NextData()) != 0x2000; ++i) {
        }
        EXPECT_EQ(HeaderOf(report), 0x2000u);
        daemon.Stop();
        TResult r;
        for (int i = 0; i < 2000 && (r = Get()).code != 3; ++i) {
        }
        EXPECT_EQ(r.code, 3);
    }
    ASSERT_TRUE(daemon.Start(qzsim::LoopbackAddress, ctrl, error)) << error;
    EXPECT_EQ(Open("IP:127.0.0.1:0 ctrl=" + std::to_string(ctrl)), "");
    EXPECT_EQ(Get().code, 1);
    ZV_ClosePort();
    daemon.Stop();
    EXPECT_NE(Open("IP:127.0.0.1 ctrl=" + std::to_string(ctrl)).find("Cannot connect"), std::string::npos);
}

TEST(QzSimServer, SecondInstanceReceivesTheSameReportsOverRpcAndTcp)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=0 channels=4 seconds=off"), "");
    TServers servers;
    std::mutex mutex;
    std::string shared;
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop) {
            const TResult r = Get();
            if (r.code == 1) {
                std::lock_guard lock(mutex);
                shared += r.text + "\n";
            }
        }
    });
    zvtest::TempDir dir;
    const std::string tool = zvtest::BuildDir() + "/bin/zvam_record -n 30 -o ";
    const int rpc = std::system(
        (tool + dir.File("rpc.txt") + " SERVER:127.0.0.1:" + std::to_string(servers.rpcPort) + " 2>/dev/null")
            .c_str());
    const int tcp = std::system(
        (tool + dir.File("tcp.txt") + " TCP:127.0.0.1:" + std::to_string(servers.tcpPort) + " 2>/dev/null")
            .c_str());
    stop = true;
    pump.join();
    EXPECT_EQ(rpc, 0);
    EXPECT_EQ(tcp, 0);
    for (const char* name : {"rpc.txt", "tcp.txt"}) {
        const std::string got = zvtest::ReadFile(dir.File(name));
        // -n counts the data reports; a service report between them is kept too.
        EXPECT_EQ(DataReportLines(got), 30) << name;
        EXPECT_NE(shared.find(got), std::string::npos) << name << " is a run of the shared reports";
    }
}

} // namespace
