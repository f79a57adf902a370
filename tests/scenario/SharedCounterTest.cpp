// The program shares its counter through its local RPC and TCP servers while
// a careless client on the same machine floods version requests, clears the
// buffer hundreds of times a second, changes the gate, or reads slowly on
// many connections. The program must lose no record, keep its pace, its
// memory and its message list, and still close at once.
//
// A line client on the TCP server sees every report the library hands to the
// program. Lost records are counted from the counter's own time: between its
// "Seconds a" and "Seconds b" reports a 1 ms gate makes 1000 (b - a) reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

/// A program at a 1 ms gate with both servers and the phase log on.
struct TSharing {
    ProgramRunner program;
    uint16_t rpcPort = FreePort();
    uint16_t tcpPort = FreePort();

    explicit TSharing(int channels)
    {
        program.SetEnv("ZVAM_SIM_OPTIONS", "channels=" + std::to_string(channels) + " gate=0");
        program.WriteSettings(
            program.BaseSettings() +
            "Phase_Log=True\nRunLocalRpcServer=True\nLocalRpcServerPort=" + std::to_string(rpcPort) +
            "\nRunLocalTcpServer=True\nLocalTcpServerPort=" + std::to_string(tcpPort) + "\n");
        program.Start();
    }

    /// A client of a server, once the program has started it.
    std::unique_ptr<LineClient> Client(uint16_t port)
    {
        std::unique_ptr<LineClient> client;
        WaitUntil(
            [&] {
                client = std::make_unique<LineClient>(port);
                return client->Connected() && client->ReadUntil("ZVAM ", milliseconds(500));
            },
            milliseconds(15000));
        return client;
    }
};

/// The reports in the R lines a client received.
std::vector<std::string> Reports(const LineClient& client)
{
    std::vector<std::string> reports;
    for (const auto& line : client.Lines())
        if (line.starts_with("R ") && line.size() >= 6)
            reports.push_back(line.substr(2));
    return reports;
}

unsigned Code(const std::string& report)
{
    return static_cast<unsigned>(std::stoul(report.substr(0, 4), nullptr, 16));
}

bool IsDataReport(const std::string& report)
{
    return (Code(report) & 0x7FFF) < 0x7000;
}

/// Data records the counter made between its first and last seconds report
/// that never reached the program, and that span in seconds of counter time.
std::pair<long, long> LostRecords(const std::vector<std::string>& reports)
{
    long first = -1, last = -1, data = 0, dataAtLast = 0;
    for (const auto& r : reports) {
        if (r.starts_with("7015;Seconds ")) {
            const long s = std::stol(r.substr(13));
            if (first < 0) {
                first = s;
                data = 0;
            }
            last = s;
            dataAtLast = data;
        } else if (first >= 0 && IsDataReport(r)) {
            ++data;
        }
    }
    return {first < 0 ? 0 : (last - first) * 1000 - dataAtLast, first < 0 ? 0 : last - first};
}

long StatusKiB(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":"))
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

/// SIGTERM and the time until the program has ended, in order.
milliseconds CloseTime(ProgramRunner& p)
{
    const auto start = Clock::now();
    p.Signal(SIGTERM);
    while (p.Process().Running() && Clock::now() - start < milliseconds(15000))
        std::this_thread::sleep_for(milliseconds(2));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(p.Process().ExitStatus(), 0) << p.Output();
    EXPECT_NE(p.DebugLog().find("ZVAM_Graphic.FormClose END"), std::string::npos);
    return took;
}

/// The longest pause between two records of the phase log, in ms.
long LongestRecordGap(const std::string& logText)
{
    long previous = -1, longest = 0;
    size_t start = 0;
    for (size_t end; (end = logText.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = logText.substr(start, end - start);
        // YYMMDD hhmmss.mmm
        if (line.size() < 18 || line[6] != ' ' || (line[13] != '.' && line[13] != ','))
            continue;
        const long ms = ((std::stol(line.substr(7, 2)) * 60 + std::stol(line.substr(9, 2))) * 60 +
                         std::stol(line.substr(11, 2))) *
                            1000 +
                        std::stol(line.substr(14, 3));
        if (previous >= 0)
            longest = std::max(longest, ms - previous);
        previous = ms;
    }
    return longest;
}

/// Lets acquisition settle, reading the listener meanwhile.
void Settle(LineClient& listener)
{
    for (int i = 0; i < 50 && LostRecords(Reports(listener)).second < 1; ++i)
        listener.ReadFor(milliseconds(100));
}

TEST(SharedCounter, VersionFloodOverRpcCostsNoRecordNoMemoryAndNoMessageFlood)
{
    TSharing s(4);
    auto listener = s.Client(s.tcpPort);
    auto flooder = s.Client(s.rpcPort);
    ASSERT_TRUE(listener && flooder) << s.program.Output();
    Settle(*listener);
    const pid_t pid = s.program.Process().Pid();
    const long before = StatusKiB(pid, "VmHWM");

    // 320,000 requests at once, 32 to a line.
    std::string line = "C ";
    for (int k = 0; k < 32; ++k)
        line += "81";
    std::string flood = line;
    for (int i = 1; i < 10000; ++i)
        flood += "\n" + line;
    flooder->Send(flood);
    for (int i = 0; i < 30; ++i) {
        listener->ReadFor(milliseconds(100));
        flooder->ReadFor(milliseconds(1));
    }
    flooder->ReadFor(milliseconds(200));
    const long after = StatusKiB(pid, "VmHWM");

    size_t ok = 0, busy = 0;
    for (const auto& line : flooder->Lines()) {
        ok += line == "OK";
        busy += line.starts_with("ERR busy: too many replies waiting for this client");
    }
    EXPECT_EQ(ok + busy, 10000u);
    EXPECT_GE(ok, 1u);
    const auto reports = Reports(*listener);
    const auto [lost, span] = LostRecords(reports);
    EXPECT_GE(span, 2);
    EXPECT_EQ(lost, 0) << "records lost in " << span << " s of counter time";
    const auto isVersion = [](const std::string& r) { return r.starts_with("7001;"); };
    const auto versions = static_cast<size_t>(std::count_if(reports.begin(), reports.end(), isVersion));
    EXPECT_EQ(versions, ok * 32);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory in its quarantine (up to 256 MiB),
    // so the peak says nothing about the program there.
    EXPECT_LT(after - before, 20 * 1024) << "peak memory grew by " << after - before << " KiB";
#else
    (void)after;
    (void)before;
#endif

    EXPECT_LE(CloseTime(s.program), Scaled(milliseconds(500)));
    const std::string messages = s.program.Messages();
    EXPECT_EQ(messages.find("overflow"), std::string::npos) << messages;
    // The replies the RPC clients asked for are theirs: none in this list.
    EXPECT_EQ(CountOf(messages, "7001;ZVM-SIM-1"), 0u) << messages.substr(0, 2000);
}

TEST(SharedCounter, ManyRpcClientsThatKeepAskingCostNoRecord)
{
    // Every client has replies waiting all the time: the data must still
    // come first.
    TSharing s(4);
    auto listener = s.Client(s.tcpPort);
    ASSERT_TRUE(listener) << s.program.Output();
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 30; ++i) {
        clients.push_back(s.Client(s.rpcPort));
        ASSERT_TRUE(clients.back());
    }
    Settle(*listener);
    const size_t before = Reports(*listener).size();
    std::string line = "C ";
    for (int k = 0; k < 32; ++k)
        line += "81";
    const auto start = Clock::now();
    while (Clock::now() - start < milliseconds(3000)) {
        for (auto& client : clients)
            client->Send(line); // careless: never reads its answers
        listener->ReadFor(milliseconds(2));
    }
    listener->ReadFor(milliseconds(100));
    const auto all = Reports(*listener);
    const std::vector<std::string> reports(all.begin() + static_cast<long>(before), all.end());
    const auto [lost, span] = LostRecords(reports);
    EXPECT_GE(span, 2);
    EXPECT_EQ(lost, 0) << "records lost in " << span << " s of counter time";
    const auto isVersion = [](const std::string& r) { return r.starts_with("7001;"); };
    EXPECT_GT(std::count_if(reports.begin(), reports.end(), isVersion), 100) << "replies still come";
    EXPECT_LE(CloseTime(s.program), Scaled(milliseconds(500)));
    EXPECT_EQ(s.program.Messages().find("overflow"), std::string::npos)
        << s.program.Messages().substr(0, 2000);
}

class ClearStorm : public testing::TestWithParam<int> {};

TEST_P(ClearStorm, ClearBufferOverRpcKeepsThePace)
{
    const int perSecond = GetParam();
    TSharing s(4);
    auto listener = s.Client(s.tcpPort);
    auto rpc = s.Client(s.rpcPort);
    ASSERT_TRUE(listener && rpc) << s.program.Output();
    Settle(*listener);
    const size_t before = Reports(*listener).size();
    const auto start = Clock::now();
    int sent = 0;
    while (Clock::now() - start < milliseconds(2000)) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<int>(elapsed * perSecond);
        for (; sent < due; ++sent)
            rpc->Send("C 80");
        listener->ReadFor(milliseconds(5));
    }
    listener->ReadFor(milliseconds(50));
    const auto all = Reports(*listener);
    const std::vector<std::string> reports(all.begin() + static_cast<long>(before), all.end());
    const auto data = std::count_if(reports.begin(), reports.end(), IsDataReport);
    // 2000 reports of 1 ms are due in the 2 s.
    EXPECT_GE(data, 1500) << sent << " clears";
    const auto [lost, span] = LostRecords(reports);
    EXPECT_GE(span, 1);
    EXPECT_LE(lost, 20) << "a clear may drop a report that was due but not yet fetched";
    EXPECT_LE(CloseTime(s.program), Scaled(milliseconds(500)));
    EXPECT_EQ(s.program.Messages().find("overflow"), std::string::npos) << s.program.Messages();
}

INSTANTIATE_TEST_SUITE_P(PerSecond, ClearStorm, testing::Values(150, 2000));

TEST(SharedCounter, GateChangeOverRpcStartsTheNewPaceAtTheChange)
{
    TSharing s(1);
    auto listener = s.Client(s.tcpPort);
    auto rpc = s.Client(s.rpcPort);
    ASSERT_TRUE(listener && rpc) << s.program.Output();
    Settle(*listener);
    for (const int wait : {1200, 500}) {
        // The last 1 ms report before the 20 s gate and the first after it.
        rpc->Send("C AD");
        listener->ReadFor(milliseconds(wait));
        const size_t mark = Reports(*listener).size();
        rpc->Send("C A0");
        listener->ReadFor(milliseconds(300));
        const auto reports = Reports(*listener);
        std::string last, first;
        for (size_t i = 0; i < reports.size(); ++i) {
            if (!IsDataReport(reports[i]) || (Code(reports[i]) & 0x0F00) != 0)
                continue;
            EXPECT_EQ(Code(reports[i]) & 0x8000, 0u) << reports[i];
            if (i < mark)
                last = reports[i];
            else if (first.empty())
                first = reports[i];
        }
        ASSERT_FALSE(last.empty() || first.empty());
        auto periods = [](const std::string& r) {
            const std::string v = r.substr(5, 26); // +000010807823.138090930138
            // from_chars: the test runs on comma-decimal desktops too.
            auto read = [](const std::string& digits) {
                double x = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), x);
                return x;
            };
            return read(v.substr(1, 12)) + read("0." + v.substr(14));
        };
        // The counter's time ran on through the 20 s gate that had begun, and
        // no report came for the time before the change.
        const double seconds = (periods(first) - periods(last)) / 1e7;
        EXPECT_GT(seconds, wait / 1000.0 - 0.01) << wait;
        listener->ReadFor(milliseconds(200));
    }
    EXPECT_LE(CloseTime(s.program), Scaled(milliseconds(500)));
    EXPECT_EQ(s.program.Messages().find("overflow"), std::string::npos) << s.program.Messages();
    EXPECT_EQ(s.program.DebugLog().find("Overflow Header"), std::string::npos);
}

TEST(SharedCounter, SlowReadersNeverDelayTheReports)
{
    TSharing s(24);
    auto listener = s.Client(s.tcpPort);
    ASSERT_TRUE(listener) << s.program.Output();
    Settle(*listener);
    const size_t before = Reports(*listener).size();
    // 60 readers on each server take 4 KiB every 50 ms: far slower than the
    // stream, so each one's backlog on the server fills up to the limit.
    constexpr int Readers = 120;
    std::vector<int> fds;
    auto open = [&](uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    };
    for (int i = 0; i < Readers; ++i)
        fds.push_back(open(i % 2 ? s.rpcPort : s.tcpPort));
    const auto start = Clock::now();
    while (Clock::now() - start < milliseconds(6000)) {
        for (int& fd : fds) {
            char buf[4096];
            if (fd >= 0 && ::recv(fd, buf, sizeof buf, 0) == 0) {
                ::close(fd);
                fd = -1;
            }
        }
        listener->ReadFor(milliseconds(50));
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    const auto all = Reports(*listener);
    const auto [lost, span] =
        LostRecords(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()));
    EXPECT_GE(span, 4);
    EXPECT_EQ(lost, 0);
    EXPECT_LE(CloseTime(s.program), Scaled(milliseconds(500)));
    // Records come in bursts of 10 ms; a pause of 100 ms would be the
    // report thread waiting for the clients.
    EXPECT_LE(LongestRecordGap(s.program.LogFile("_Phase.txt")), Scaled(milliseconds(100)).count());
    EXPECT_EQ(s.program.Messages().find("overflow"), std::string::npos) << s.program.Messages();
}

TEST(SharedCounter, FreshInstanceClosesWithinHalfASecond)
{
    ProgramRunner p;
    p.WriteSettings(p.BaseSettings());
    p.Start();
    ASSERT_TRUE(p.WaitForDebugLine("GetReportThread.Execute START", milliseconds(15000))) << p.Output();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_LE(CloseTime(p), Scaled(milliseconds(500)));
}

} // namespace
