// One counter shared with careless clients over the local RPC server, on
// loopback: floods of version requests, clear-buffer storms and gate
// changes must not cost the data stream anything, and a stalled server
// thread must not make the report call wait or hold unbounded memory.

#include "QzSimTestHelpers.h"
#include "tests/support/TestSupport.h"

#include "LineServer.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace qztest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const std::string Versions32 = "C " + [] {
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += "81";
    return hex;
}() + "\n";

/// The local RPC server for the test's open connection.
struct TRpcServer {
    uint16_t port = 0;
    TRpcServer()
    {
        const char* error = nullptr;
        EXPECT_EQ(QZ_StartRpcServer(&port, &error), 1) << (error ? error : "");
    }
    ~TRpcServer() { QZ_StopRpcServer(); }
};

/// The next line that is not a report: the answer to a request.
std::string Answer(TLineClient& client)
{
    std::string line;
    do
        line = client.Line();
    while (line.starts_with("R ") || line.starts_with("ZVAM "));
    return line;
}

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

bool IsStatus(const TResult& r)
{
    return r.code == 1 && r.text.size() >= 4 && (HeaderOf(r.text) & 0x7FFF) >= 0x7000;
}

/// Counter time between two phase reports of channel 1 at 10 MHz, in seconds.
double CounterSeconds(const std::string& from, const std::string& to)
{
    int64_t w0 = 0, w1 = 0;
    double f0 = 0, f1 = 0;
    SplitPhase(ValueRecords(from).at(0), '.', w0, f0);
    SplitPhase(ValueRecords(to).at(0), '.', w1, f1);
    return (static_cast<double>(w1 - w0) + (f1 - f0)) / 1e7;
}

TEST(QzSimSharedCounter, RepliesToRpcClientsAreBoundedAndDataGoesFirst)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 pace=max seconds=off channels=1 freq=10"), "");
    TRpcServer server;
    constexpr size_t PerClient = qzsim::TSimDevice::MaxClientReplies;
    constexpr size_t Clients = qzsim::TSimDevice::MaxClientRepliesInAll / PerClient;
    std::vector<std::unique_ptr<TLineClient>> clients;
    for (size_t i = 0; i <= Clients; ++i) {
        clients.push_back(std::make_unique<TLineClient>(server.port));
        ASSERT_EQ(clients.back()->Line(), "ZVAM RPC 1");
    }
    // Nobody fetches reports yet: the replies stay waiting.
    TLineClient& first = *clients[0];
    first.Write(Versions32);
    EXPECT_EQ(Answer(first), "OK");
    const std::string busy = "ERR busy: too many replies waiting for ";
    first.Write(Versions32);
    EXPECT_EQ(Answer(first), busy + "this client (32 waiting, 32 asked, at most 32)");
    first.Write("C 0A\n"); // a re-center also answers
    EXPECT_EQ(Answer(first), busy + "this client (32 waiting, 1 asked, at most 32)");
    first.Write("C A9C0\n"); // commands without a reply are always taken
    EXPECT_EQ(Answer(first), "OK");
    for (size_t i = 1; i < Clients; ++i) {
        clients[i]->Write(Versions32);
        EXPECT_EQ(Answer(*clients[i]), "OK") << i;
    }
    TLineClient& last = *clients[Clients];
    last.Write("C 81\n");
    EXPECT_EQ(Answer(last), busy + "all clients (256 waiting, 1 asked, at most 256)");
    // The program's own commands come one at a time and are never refused.
    ASSERT_EQ(Send(std::string(4, '\x81')), 1);

    // Every reply comes: the program's at once, and as data is always due
    // at this pace and goes first, a client's only after every 10 data reports.
    size_t versions = 0;
    int dataSinceReply = qzsim::TSimDevice::DataReportsPerReply;
    int fewestBetween = dataSinceReply;
    for (int i = 0; i < 4000 && versions < 260; ++i) {
        const TResult r = Get();
        ASSERT_EQ(r.code, 1);
        EXPECT_EQ(HeaderOf(r.text) & 0x8000, 0u) << r.text;
        if (r.text.starts_with("7001;")) {
            if (++versions <= 4)
                EXPECT_EQ(i, static_cast<int>(versions) - 1) << "the program's replies come first";
            else
                fewestBetween = std::min(fewestBetween, dataSinceReply);
            dataSinceReply = 0;
        } else if (!IsStatus(r)) {
            ++dataSinceReply;
        }
    }
    EXPECT_EQ(versions, Clients * PerClient + 4);
    EXPECT_EQ(fewestBetween, qzsim::TSimDevice::DataReportsPerReply);
    EXPECT_EQ(NextStatus(20), "") << "nothing more was queued";

    // Delivered replies no longer count: the clients may ask again.
    first.Write("C 81\n");
    EXPECT_EQ(Answer(first), "OK");
    last.Write(Versions32);
    EXPECT_EQ(Answer(last), "OK");
}

TEST(QzSimSharedCounter, RefusalsAreCountedInTheDebugFileNotWrittenOneByOne)
{
    zvtest::TempDir dir;
    setenv("ZVAM_DEBUG_FILE", dir.File("debug.txt").c_str(), 1);
    ASSERT_STREQ(QZ_Debug(1), "");
    {
        TClosePort closer;
        ASSERT_EQ(Open("ZVM-SIM-1 pace=max seconds=off channels=1"), "");
        TRpcServer server;
        TLineClient client(server.port);
        std::string flood;
        for (int i = 0; i < 200; ++i)
            flood += Versions32;
        client.Write(flood);
        for (int i = 0; i < 200; ++i)
            ASSERT_NE(Answer(client), "<timeout>");
        int replies = 0;
        for (int i = 0; i < 400; ++i)
            replies +=
                Get().text == "7001;ZVM-SIM-1 simulated counter, firmware 3.1, 1 channels, 0 FDI cards";
        EXPECT_EQ(replies, 32);
        client.Write("C 81\n");
        EXPECT_EQ(Answer(client), "OK");
    }
    QZ_Debug(0);
    unsetenv("ZVAM_DEBUG_FILE");
    const std::string log = zvtest::ReadFile(dir.File("debug.txt"));
    EXPECT_EQ(CountOf(log, "busy: too many replies waiting"), 1u) << log;
    EXPECT_NE(log.find("further refusals are counted, not written"), std::string::npos);
    EXPECT_NE(log.find("Command 81 sent (RPC client 127.0.0.1:"), std::string::npos);
    EXPECT_NE(log.find(", 199 refused before it"), std::string::npos) << log;
}

TEST(QzSimSharedCounter, ClearBufferDropsWaitingRepliesAndFreesTheClientsAllowance)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 pace=max seconds=off channels=1"), "");
    TRpcServer server;
    TLineClient client(server.port);
    ASSERT_EQ(client.Line(), "ZVAM RPC 1");
    client.Write(Versions32);
    EXPECT_EQ(Answer(client), "OK");
    ASSERT_EQ(Send("\x0A\x81"), 1);
    client.Write("C 80\n");
    EXPECT_EQ(Answer(client), "OK");
    int replies = 0;
    for (int i = 0; i < 50; ++i) {
        const TResult r = Get();
        replies += r.text.starts_with("7001;") || r.text.starts_with("7020;");
    }
    EXPECT_EQ(replies, 0) << "the replies were dropped";
    client.Write(Versions32);
    EXPECT_EQ(Answer(client), "OK");
}

TEST(QzSimSharedCounter, ClearBufferStormKeepsThePace)
{
    // A gate of 100 ms and a clear every 20 ms: the counter's gates go on
    // (a clear that restarted the gate would let no report through).
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=6 seconds=off channels=1"), "");
    TRpcServer server;
    TLineClient client(server.port);
    ASSERT_EQ(client.Line(), "ZVAM RPC 1");
    std::atomic<bool> stop{false};
    std::atomic<int> data{0};
    std::atomic<int> overflows{0};
    std::thread reader([&] {
        while (!stop) {
            const TResult r = Get();
            if (r.code == 1 && !IsStatus(r)) {
                ++data;
                overflows += (HeaderOf(r.text) & 0x8000) != 0;
            }
        }
    });
    const auto start = Clock::now();
    int clears = 0;
    while (Clock::now() - start < milliseconds(1050)) {
        client.Write("C 80\n");
        ++clears;
        std::this_thread::sleep_for(milliseconds(20));
    }
    stop = true;
    reader.join();
    EXPECT_GE(clears, 20);
    EXPECT_GE(data.load(), 7) << "10 gates of 100 ms passed";
    EXPECT_LE(data.load(), 12);
    EXPECT_EQ(overflows.load(), 0);
}

TEST(QzSimSharedCounter, ClearBufferDropsTheBacklogAndTheCountersTimeGoesOn)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=0 seconds=off channels=1"), "");
    const std::string before = NextData();
    ASSERT_FALSE(before.empty());
    // Nobody fetches for 300 ms: 300 reports wait. The clear drops them,
    // and the reports after it belong to the counter's present time.
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_EQ(Send("\x80"), 1);
    const std::string after = NextData();
    EXPECT_EQ(HeaderOf(after), 0x0000u) << "a requested clear is no overflow";
    // Only the burst under way (10 ms) was kept.
    EXPECT_GT(CounterSeconds(before, after), 0.28);
}

// Whoever clears the buffer, the program that reads the reports learns that
// reports were dropped before the next one, by a $7022 report.
TEST(QzSimSharedCounter, AClearBufferOfAnyClientIsToldToTheReader)
{
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=0 seconds=off channels=1"), "");
    TRpcServer server;
    TLineClient client(server.port);
    ASSERT_EQ(client.Line(), "ZVAM RPC 1");
    ASSERT_FALSE(NextData().empty());
    std::this_thread::sleep_for(milliseconds(300)); // a backlog the clear drops
    client.Write("C 80\n");
    ASSERT_EQ(Answer(client), "OK");
    // A second clear that finds nothing to drop does not take the notice away.
    client.Write("C 80\n");
    ASSERT_EQ(Answer(client), "OK");
    // The reader hears of it before the next data report.
    std::vector<std::string> before;
    for (TResult r = Get(); before.size() < 20; r = Get()) {
        if (r.code != 1)
            continue;
        if ((HeaderOf(r.text) & 0x7FFF) < 0x7000)
            break;
        before.push_back(r.text);
    }
    EXPECT_TRUE(std::any_of(before.begin(), before.end(),
                            [](const std::string& t) { return t.starts_with("7022;clear buffer: "); }));
}

// Gate 20 s, then 1 ms after the given time.
class GateChange : public testing::TestWithParam<int> {};

TEST_P(GateChange, NewPaceStartsAtTheChangeWithoutOverflowOrBurst)
{
    const milliseconds wait(GetParam());
    TClosePort closer;
    ASSERT_EQ(Open("ZVM-SIM-1 gate=0 seconds=off channels=1"), "");
    TRpcServer server;
    TLineClient client(server.port);
    ASSERT_EQ(client.Line(), "ZVAM RPC 1");
    const std::string before = NextData();
    ASSERT_FALSE(before.empty());
    const auto changed = Clock::now();
    client.Write("C AD\n");
    ASSERT_EQ(Answer(client), "OK");
    for (auto end = changed + wait; Clock::now() < end;)
        Get(); // the 1 ms reports due before the change, then none

    client.Write("C A0\n");
    ASSERT_EQ(Answer(client), "OK");
    const auto back = Clock::now();

    std::string first;
    int inFifty = 0;
    while (Clock::now() - back < milliseconds(50)) {
        const TResult r = Get();
        if (r.code != 1 || IsStatus(r))
            continue;
        EXPECT_EQ(HeaderOf(r.text), 0x0000u) << "gate 1 ms, no overflow bit: " << r.text;
        if (first.empty())
            first = r.text;
        ++inFifty;
    }
    const double waited = std::chrono::duration<double>(Clock::now() - changed).count();
    EXPECT_LE(inFifty, 50 + 20) << "no reports for the time before the change";
    ASSERT_FALSE(first.empty());
    // The counter's time ran on through the 20 s gate that had begun.
    const double counter = CounterSeconds(before, first);
    EXPECT_GT(counter, std::chrono::duration<double>(wait).count() - 0.005);
    EXPECT_LT(counter, waited + 0.02);
}

INSTANTIATE_TEST_SUITE_P(AfterHalfASecondAndAfterMoreThanOne, GateChange, testing::Values(500, 1100));

TEST(QzSimSharedCounter, BroadcastNeverWaitsForAStalledServerThread)
{
    // The server's thread is held inside a request handler while 2 MiB of
    // lines are broadcast: the caller goes on, the inbox keeps at most
    // 1 MiB, and once the thread runs again the clients that missed lines
    // are dropped rather than fed a stream with a hole in it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    qzsim::TLineServer::TSettings settings;
    settings.greeting = "ZVAM TCP 1\n";
    qzsim::TLineServer server(settings, [&](const qzsim::TRequest&, const qzsim::TLineServer::TPeer&) {
        entered.set_value();
        released.wait();
        return std::string("OK\n");
    });
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(server.Start(qzsim::LoopbackAddress, port, error)) << error;
    TLineClient holder(port);
    TLineClient listener(port);
    EXPECT_EQ(holder.Line(), "ZVAM TCP 1");
    EXPECT_EQ(listener.Line(), "ZVAM TCP 1");
    holder.Write("C 81\n");
    entered.get_future().wait();
    const std::string line = "R 0900" + std::string(650, '1') + "\n";
    for (int i = 0; i < 3200; ++i)
        server.Broadcast(line);
    release.set_value();
    EXPECT_EQ(holder.Line(), "OK");
    EXPECT_TRUE(listener.ClosedWithin(5000));
    EXPECT_EQ(server.DroppedClients(), 2u);
    // New clients get the stream from then on.
    TLineClient fresh(port);
    EXPECT_EQ(fresh.Line(), "ZVAM TCP 1");
    while (server.ClientCount() < 1)
        std::this_thread::sleep_for(milliseconds(1));
    server.Broadcast("R 0900;x\n");
    EXPECT_EQ(fresh.Line(), "R 0900;x");
}

} // namespace
