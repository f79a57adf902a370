// Other sources of reports: a recorded file replayed to its end, and a
// network counter whose daemon dies during acquisition and comes back.

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "tests/scenario/ProgramRunner.h"

using namespace scenario;
using std::chrono::milliseconds;

namespace {

/// Data reports (header below $6000) in a recording.
size_t DataReports(const std::string& recording)
{
    // Walks the recording one line at a time between newlines; a line counts when it is longer
    // than four characters, does not start with '#', and its first four characters read as hex
    // fall below 0x6000, so "5A01..." counts and "6F00..." does not.
    size_t n = 0;
    size_t start = 0;
    while (start < recording.size()) {
        auto end = recording.find('\n', start);
        // A last line without a newline is still examined; start then passes the end and the loop
        // stops.
        if (end == std::string::npos)
            end = recording.size();
        const std::string line = recording.substr(start, end - start);
        if (line.size() > 4 && line[0] != '#' && std::stoi(line.substr(0, 4), nullptr, 16) < 0x6000)
            ++n;
        start = end + 1;
    }
    return n;
}

TEST(Replay, ToItsEndListsTheEndAndLogsEveryReport)
{
    ProgramRunner p;
    const std::string recording = (p.Root() / "recording.txt").string();
    ChildProcess recorder(
        {zvtest::Tool("zvam_record"), "-n", "60", "-o", recording, "ZVM-SIM-1 channels=4 gate=3 seed=5"}, {},
        p.Root().string(), (p.Root() / "record.out").string());
    // The recording must be complete before the program replays it.
    ASSERT_EQ(recorder.WaitExit(milliseconds(20000)), 0);
    const size_t reports = DataReports(zvtest::ReadFile(recording));
    ASSERT_GE(reports, 50u);

    // Port=FILE: points the program at the recording instead of the simulated counter.
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nPort=FILE:" + recording + "\n");
    p.Start();
    ASSERT_TRUE(p.WaitForMessage("End of recorded file " + recording + " reached", milliseconds(15000)))
        << p.Output() << p.Messages();
    // Waiting for the report thread's end before counting makes sure no record is still on its
    // way.
    ASSERT_TRUE(p.WaitForDebugLine("GetReportThread.Execute END", milliseconds(5000)));
    EXPECT_NE(p.DebugLog().find("GetReportThread.FileDevice closed -> Terminate"), std::string::npos);
    // Acquisition stopped: nothing more arrives.
    const size_t logged = RecordValues(p.LogFile("_Phase.txt")).size();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(RecordValues(p.LogFile("_Phase.txt")).size(), logged);
    // Every data report in the recording became exactly one phase record.
    EXPECT_EQ(logged, reports);
    ASSERT_EQ(p.Close(), 0) << p.Output();
    EXPECT_EQ(CountOf(p.Messages(), "End of recorded file"), 1u);
}

ChildProcess StartDaemon(const ProgramRunner& p, uint16_t port)
{
    return ChildProcess(
        {zvtest::Tool("zvam_netcounterd"), "--port", std::to_string(port), "channels=4", "gate=6"}, {},
        p.Root().string(), (p.Root() / "daemon.out").string());
}

TEST(NetworkCounter, DaemonThatDiesAndComesBackIsReopened)
{
    ProgramRunner p;
    const uint16_t ctrl = FreePort();
    // The daemon listens on a free port that its restart reuses, so the stored device name stays
    // valid throughout.
    ChildProcess daemon = StartDaemon(p, ctrl);
    ASSERT_TRUE(WaitUntil([&] { return LineClient(ctrl).Connected(); }, milliseconds(5000)));
    // The stored device name carries the counter's control port.
    p.WriteSettings(p.BaseSettings() + "Phase_Log=True\nPort=127.0.0.1 ctrl=" + std::to_string(ctrl) + "\n");
    p.Start();
    auto records = [&] { return RecordValues(p.LogFile("_Phase.txt")).size(); };
    ASSERT_TRUE(WaitUntil([&] { return records() >= 5; }, milliseconds(15000))) << p.Output() << p.Messages();

    // SIGKILL ends the daemon without an orderly close; waiting for its exit frees the port before
    // the new daemon binds it.
    daemon.Signal(SIGKILL);
    daemon.WaitExit(milliseconds(2000));
    daemon = StartDaemon(p, ctrl);
    const size_t beforeLoss = records();
    ASSERT_TRUE(p.WaitForMessage("ERROR: ", milliseconds(10000))) << p.Output();
    // Ten records beyond the count taken after the restart show that acquisition resumed; on
    // failure the last 4000 characters of the debug log are printed.
    ASSERT_TRUE(WaitUntil([&] { return records() >= beforeLoss + 10; }, milliseconds(15000)))
        << p.Messages() << p.DebugLog().substr(p.DebugLog().size() > 4000 ? p.DebugLog().size() - 4000 : 0);
    // A "Form.OpenDevice: " line in the debug log marks a failed reopen.
    EXPECT_EQ(p.DebugLog().find("Form.OpenDevice: "), std::string::npos) << "a reopen failed";
    ASSERT_EQ(p.Close(), 0) << p.Output();
    // The wording of the loss message is only printed, not checked.
    std::printf("loss listed as: %s\n", p.Messages().c_str());
}

} // namespace
