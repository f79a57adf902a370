// The report thread against our counter library: simulated counters at
// full pace with injected faults, and a recorded file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReportThreadFixture.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::StartsWith;
using zvtest::ReportThreadTest;

class ReportThreadLibraryTest : public ReportThreadTest {
protected:
    // Every test shares the library's single instance, so TearDown closes its port after the base
    // teardown, and a test that opens the port again must close it first.
    void SetUp() override { api = &TQZ_LibraryApi::Instance(); }
    void TearDown() override
    {
        ReportThreadTest::TearDown();
        api->ClosePort();
    }

    void Open(const std::string& openString)
    {
        std::string error;
        ASSERT_EQ(api->OpenPort(openString, error), 1) << error;
    }

    /// Runs a thread on the open connection until it ends by itself.
    void RunToEnd(std::unique_ptr<TQZ_GetReportThread> t = nullptr)
    {
        // With no thread given, a new one from Make is started. ProcessUntil runs the GUI
        // hand-overs until the thread's end has come through, and the assertion fails if it never
        // does.
        Start(t ? std::move(t) : Make());
        ASSERT_TRUE(gui.ProcessUntil([&] { return ended; }));
    }

    int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
};

TEST_F(ReportThreadLibraryTest, FaultsAndCommandsOfASimulatedCounter)
{
    // The simulator places each fault at a report number, as the expectations below show: a device
    // error at 40, a re-sync at 60, the loss at 150. overflow=20:5 gives one Overflow event, four
    // ignored overflow headers and a series ending at Counter=5.
    Open("ZVM-SIM-1 channels=4 pace=max seed=7 seconds=off overflow=20:5 error=40 resync=60 suppress=70 "
         "warn=80 end=90 lost=150");
    auto t = Make();
    t->AddCmd("\x81");                  // version
    t->AddCmd(std::string("\x00", 1));  // no command: the counter answers with an error naming $00
    // The $01 goes out escaped and reaches the counter as $01, so only one channel is reported.
    t->AddCmd(std::string("\x3F\x01")); // report channel 1 only
    RunToEnd(std::move(t));

    EXPECT_THAT(events, Contains(StartsWith("Report 7001 7001;ZVM-SIM-1")));
    EXPECT_THAT(events, Contains("Report 7E01 7E01;Unknown command $00"));
    EXPECT_EQ(data.ChannelCount, 1); // the escaped $01 arrived as $01
    EXPECT_EQ(Count("Overflow"), 1);
    EXPECT_EQ(log.Count("ReportAuswerten: Reihe der OverflowBits beendet, Counter=5"), 1);
    EXPECT_EQ(log.CountPrefix("ReportAuswerten: Ignore Overflow Header="), 4);
    EXPECT_EQ(Count("Report 7F23 7F23;Device error (simulated) at report 40"), 1);
    EXPECT_EQ(Count("Report 7F51 7F51;Re-sync after lost data (simulated) at report 60"), 1);
    EXPECT_THAT(data.Calls(), Contains("ReSync Re-sync after lost data (simulated) at report 60"));
    EXPECT_EQ(Count("Report 7022 7022;"), 1);
    EXPECT_THAT(events, Contains(StartsWith("Result 0 ")));
    EXPECT_THAT(events, Contains(StartsWith("Result 7 "))); // a device goes on after result 7
    EXPECT_THAT(events, Contains("Result 3 Connection to ZVM-SIM-1 lost (simulated)"));
    // The thread ends only after the simulated loss, so Terminate is the last of all events.
    EXPECT_EQ(events.back(), "Terminate");
    // Each command shows in the log once, in the form it was sent, and no send fails.
    EXPECT_EQ(log.Count("GetReportThread ansiCmd=0101"), 1);
    EXPECT_EQ(log.Count("GetReportThread ansiCmd=3F0102"), 1);
    EXPECT_EQ(log.CountPrefix("ERROR: GetReportThread: * ZV_SendCommand FAILED"), 0);
    EXPECT_GT(data.Calls().size(), 100u);
}

TEST_F(ReportThreadLibraryTest, FaultsThatEndTheThread)
{
    const std::pair<std::string, std::string> cases[] = {
        {"block=10", "Error Exception(EQZ_Exception) in Execute: In abgeleiteten Klassen \xFC"
                     "berschreiben: StartBlock"},
        {"fatal=10", "Result 9 Fatal error of ZVM-SIM-1 (simulated)"},
        {"lost4=10", "Result 4 Connection to ZVM-SIM-1 lost (simulated)"},
    };
    // Every fault here ends the thread by itself. The expected event only has to begin with the
    // text given, since some texts may go on.
    for (const auto& [fault, event] : cases) {
        SCOPED_TRACE(fault);
        events.clear();
        Open("ZVM-SIM-1 pace=max seconds=off " + fault);
        RunToEnd();
        // Only the first data report becomes an event, so each case has exactly three.
        ASSERT_EQ(events.size(), 3u); // the first data report, the fault, the end
        EXPECT_THAT(events[1], StartsWith(event));
        EXPECT_EQ(events[2], "Terminate");
        api->ClosePort();
    }
}

// A malformed report of the counter is a transfer error: acquisition goes on.
TEST_F(ReportThreadLibraryTest, MalformedReportsDoNotEndTheThread)
{
    std::vector<std::string> errors;
    data.OnError = [&](const std::string& text) { errors.push_back(text); };
    // Both malformed reports are dropped with their raw text between percent signs, and each
    // counts as one transfer error. The fatal fault at report 40 ends the run, so RunToEnd
    // returns.
    Open("ZVM-SIM-1 pace=max seconds=off malformed=10:hex,20:short fatal=40");
    RunToEnd();
    EXPECT_THAT(events, Contains(StartsWith("Result 9 Fatal error")));
    EXPECT_THAT(errors, Contains("Transfer error. Data lost: %ZQ7!;not a report%"));
    EXPECT_THAT(errors, Contains("Transfer error. Data lost: %31%"));
    EXPECT_GT(data.Calls().size(), 30u);
    EXPECT_EQ(data.TransferErrors(), 2);
}

TEST_F(ReportThreadLibraryTest, ATenSecondGateReportsTheRemainingTime)
{
    // The gate logs the same remaining time, 10, once for each data report, up to the fatal fault
    // at report 8.
    Open("ZVM-SIM-1 pace=max seconds=off gate=12 fatal=8");
    RunToEnd();
    const int reports = static_cast<int>(data.Calls().size());
    EXPECT_GE(reports, 5);
    EXPECT_EQ(log.Count("GetReportThread: RemainTime=10"), reports);
}

TEST_F(ReportThreadLibraryTest, TheEndOfARecordedFileEndsTheThread)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("recorded.txt");
    std::string file = "# recorded for a test\n";
    for (int i = 0; i < 5; ++i)
        file += zvtest::DataReport("0900") + "\n";
    zvtest::WriteFile(path, file);
    Open("FILE:" + path + " pace=max");
    // The library gives the values with the separator the thread asks for,
    // which follows the desktop; the file holds points.
    auto t = Make();
    t->SetDecimalSeparator('.');
    RunToEnd(std::move(t));
    // Only the first of the five identical reports becomes an event, while all five reach the data
    // object. After the end-of-file result, the thread terminates.
    EXPECT_THAT(events, ElementsAre("Report 0900 " + zvtest::DataReport("0900"),
                                    "Result 7 End of recorded file " + path + " reached", "Terminate"));
    EXPECT_EQ(data.Calls().size(), 5u);
    EXPECT_EQ(log.Count("GetReportThread.FileDevice closed -> Terminate"), 1);
}

} // namespace
