/*
 * Drives the report thread through scripted device answers and checks three outcomes: what it
 * posts to the GUI side, what it hands the data object and which log lines it writes. Most tests
 * queue steps, play them through a thread built by the fixture and then compare the collected
 * events, the data object's recorded calls and counts of exact log lines. Two subclasses override
 * a hook or Execute to look inside the running thread. The last tests detach or end the thread
 * while it blocks in a hand-over that the GUI thread has not run.
 */
#include <pthread.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReportThreadFixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using zvtest::DataReport;
using zvtest::RawReport;
using zvtest::ReportThreadTest;
using zvtest::TStep;

// The literal is split after the hex escape because the following b and e are hex digits and would
// otherwise become part of the escape.
const std::string StartBlockMessage = "In abgeleiteten Klassen \xFC"
                                      "berschreiben: StartBlock";

TEST_F(ReportThreadTest, EqualDataHeadersArePostedOnceAndAllExtracted)
{
    // Three identical data reports: the header is decoded and posted once, but every report still
    // reaches the data object.
    const std::string r = DataReport("3104");
    Play(Reports({r, r, r}));
    EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Report 3104 " + r));
    EXPECT_THAT(headerWords, ElementsAre(0x3104));
    EXPECT_THAT(data.Calls(), ElementsAre("Begin " + r, "Begin " + r, "Begin " + r));
    EXPECT_EQ(log.Count("ReportAuswerten: Data=" + r), 1);
    // The later two copies are logged as one repeat, not once each.
    EXPECT_EQ(log.Count("ReportAuswerten: Data Header 3104 repeated..."), 1);
    EXPECT_EQ(log.Count("DecodeNewHeader: 3104"), 1);
    EXPECT_EQ(log.Count("DecodeNewHeader ENDE "), 1);
    EXPECT_EQ(log.Count("GetReportThread: Report=" + r), 1);
}

TEST_F(ReportThreadTest, ARunOfOverflowReportsGivesOneOverflowEvent)
{
    // The flagged report differs from the clean one only in its header word.
    const std::string flagged = DataReport("9234");
    const std::string clean = DataReport("1234");
    Play(Reports({flagged, flagged, flagged, flagged, flagged, clean}));
    // The flagged report is evaluated as $1234 and posted with that word.
    EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Overflow", "Report 1234 " + flagged));
    EXPECT_EQ(log.Count("GetReportThread: Overflow Header=9234"), 1);
    // The first of the five flagged reports gives the single Overflow event; the other four are
    // only logged, and the clean sixth report closes the run with its count of 5.
    EXPECT_EQ(log.Count("ReportAuswerten: Ignore Overflow Header=9234"), 4);
    EXPECT_EQ(log.Count("ReportAuswerten: Reihe der OverflowBits beendet, Counter=5"), 1);
    EXPECT_EQ(data.Calls().size(), 6u);
}

TEST_F(ReportThreadTest, AnErrorReportIsPostedOncePerRun)
{
    // Two 7F23 in a row post once; 7F24 in between breaks the run, so the next 7F23 is posted
    // again, and the flagged FF23 adds an Overflow before being posted under 7F23.
    Play(Reports({"7F23 err", "7F23 err", "7F24 other", "7F23 err", "FF23 err", "7000 ignored"}));
    EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Report 7F23 7F23 err", "Report 7F24 7F24 other",
                                               "Report 7F23 7F23 err", "Overflow", "Report 7F23 FF23 err"));
    EXPECT_EQ(log.Count("ERROR: ReportAuswerten: 7F23 err"), 3);
    EXPECT_EQ(log.Count("ERROR: ReportAuswerten: FF23 err"), 1);
    // $7000 is passed by without even a log line.
    EXPECT_EQ(log.CountPrefix("ReportAuswerten: Data=7000"), 0);
}

// One row of the table: the reports played, the events expected, the data-object calls expected,
// and a log line that must appear exactly once, or empty to skip that check.
struct TServiceCase {
    std::vector<std::string> reports;
    std::vector<std::string> events;
    std::vector<std::string> dataCalls;
    std::string logLine;
};

TEST_F(ReportThreadTest, ServiceCodesTakeTheirActions)
{
    const std::string raw = RawReport("6104");
    const TServiceCase cases[] = {
        {{"7001 V1.2"}, {"Report 7001 7001 V1.2"}, {}, "ReportAuswerten Version: 7001 V1.2"},
        {{"7004 ok"}, {"Report 7004 7004 ok"}, {}, "ReportAuswerten: Data=7004 ok"},
        {{"7015  12:00:01 \r\n"},
         {"Report 7015 7015  12:00:01 \r\n"},
         {},
         "ReportAuswerten Seconds: 12:00:01"},
        {{"7021 00FF"}, {"Report 7021 7021 00FF"}, {}, ""},
        {{"7022"}, {"Report 7022 7022"}, {"Suppress"}, ""},
        // The byte starts at 0, so a first 00 is no change.
        {{"7040 00", "7040 1f", "7040 1F", "7040 0"},
         {"Report 7040 7040 1f", "Report 7040 7040 0"},
         {},
         "ReportAuswerten: Data Header 7040 repeated..."},
        {{"7040 "}, {}, {}, "ERROR: empfangene Zusatzbytes sind leer!"},
        {{"7100 0000FFFF"}, {}, {"FDI 7100 0000FFFF"}, ""},
        {{"7F51 resync line "}, {"Report 7F51 7F51 resync line "}, {"ReSync resync line"}, ""},
        {{"7003 end"},
         {},
         {},
         "ReportAuswerten: BlockEnde ignorieren, kein zugeh\xF6"
         "riges BlockAnfang"},
        {{raw}, {"Report 6104 " + raw}, {"Begin " + raw, "Raw", "Raw"}, "DecodeNewHeader: 6104"},
    };
    // Each case gets its own data object and log capture, so calls and lines from earlier cases
    // cannot be counted in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reports.front());
        events.clear();
        zvtest::TRecordingData fresh;
        zvtest::TLogCapture caseLog;
        auto t = std::make_unique<TQZ_GetReportThread>(fresh, *device, gui.Dispatcher());
        Connect(*t);
        Play(std::move(t), Reports(c.reports));
        EXPECT_THAT(EventsBeforeEnd(), ElementsAreArray(c.events));
        EXPECT_THAT(fresh.Calls(), ElementsAreArray(c.dataCalls));
        if (!c.logLine.empty()) {
            EXPECT_EQ(caseLog.Count(c.logLine), 1);
        }
    }
}

TEST_F(ReportThreadTest, EveryChangeOfTheHeaderWordReachesTheMainWindow)
{
    // A repeat with the same word is not posted; a repeat with another word
    // is, and so the data reports in that word need not be.
    const std::string data0300 = DataReport("0300");
    // 12548 is $3104 in decimal, so the second 7020 report names the word already in force and is
    // not posted.
    const std::string data3104 = DataReport("3104");
    Play(Reports({"7020 $3104", "7020 12548", "7020 $0300", data0300, data0300, "7020 $3104", "7020 $3104",
                  data3104, "7004"}));
    EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Report 7020 7020 $3104", "Report 7020 7020 $0300",
                                               "Report 7020 7020 $3104", "Report 7004 7004"));
    EXPECT_THAT(headerWords, ElementsAre(0x3104, 0x0300, 0x3104, 0x3104));
    EXPECT_EQ(log.Count("DecodeNewHeader: 3104"), 4);
    EXPECT_EQ(log.Count("DecodeNewHeader: 0300"), 1);
    EXPECT_EQ(data.Calls().size(), 3u); // every data report is extracted
}

TEST_F(ReportThreadTest, AnOverflowBitOnAServiceReportSuppressesTheNextFrequency)
{
    // On a data report the data object sees the bit itself.
    Play(Reports({"F015 12:00:01", DataReport("9234"), DataReport("1234")}));
    // The bit on F015 reaches the data object as a suppress with the overflow cause; on the data
    // report it is seen only inside the report text handed to BeginReport.
    EXPECT_THAT(data.Calls(), ElementsAre("Suppress overflow", "Begin " + DataReport("9234"),
                                          "Begin " + DataReport("1234")));
}

// Data dropped by anyone (another client's clear-buffer command, the wrap of
// a looping replay) reach the data object on the report thread, with the
// cause the report names.
TEST_F(ReportThreadTest, ASuppressReportTellsTheDataObjectWhy)
{
    // The text after the semicolon names the cause up to its colon; an empty cause gives the plain
    // suppress.
    Play(Reports({"7022;clear buffer: 12 reports dropped", "7022;replay wrap: a.txt starts again", "7022;",
                  DataReport("1234")}));
    EXPECT_THAT(data.Calls(), ElementsAre("Suppress clear buffer", "Suppress replay wrap", "Suppress",
                                          "Begin " + DataReport("1234")));
    // The library's own notices stay on the report thread; a counter's goes on.
    EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Report 7022 7022;", "Report 1234 " + DataReport("1234")));
}

TEST_F(ReportThreadTest, BlockStartEndsTheThreadWithTheHookMessage)
{
    // The base StartBlock hook throws, so the data report after the block start is never
    // extracted.
    Play(Reports({"7002 block", DataReport("3104")}));
    EXPECT_THAT(events,
                ElementsAre("Error Exception(EQZ_Exception) in Execute: " + StartBlockMessage, "Terminate"));
    EXPECT_THAT(data.Calls(), IsEmpty());
    EXPECT_EQ(log.Count("Exception(EQZ_Exception) in ReportAuswerten: " + StartBlockMessage), 1);
    EXPECT_EQ(log.Count("ERROR: GetReportThread: Exception(EQZ_Exception) in Execute: " + StartBlockMessage),
              1);
    EXPECT_EQ(log.Count("ERROR: GetReportThread.Terminate"), 1);
    // No Terminated= line is written when the thread ends through an exception.
    EXPECT_EQ(log.CountPrefix("GetReportThread.Terminated="), 0);
    EXPECT_EQ(log.Count("GetReportThread.Execute END"), 1);
}

// Records the text of a block start instead of throwing; OnTerminate copies it out once the thread
// has ended.
class TBlockThread : public TQZ_GetReportThread {
public:
    using TQZ_GetReportThread::TQZ_GetReportThread;
    std::string blockText; // read after the thread ended

protected:
    void StartBlock(const std::string& text) override { blockText = text; }
};

TEST_F(ReportThreadTest, BlockEndReachesItsHookOnlyAfterABlockStart)
{
    auto t = std::make_unique<TBlockThread>(data, *device, gui.Dispatcher());
    Connect(*t);
    std::string blockText;
    t->OnTerminate = [&](TQZ_GetReportThread& sender) {
        blockText = static_cast<TBlockThread&>(sender).blockText;
        thread = nullptr;
        ended = true;
        events.push_back("Terminate");
    };
    // The stray 7003 comes before any block start and is ignored; the 7002 text reaches the hook
    // trimmed; the closing 7003 then reaches the base StopBlock, which throws and ends the thread.
    Play(std::move(t), Reports({"7003 stray", "7002  block one \r\n", "7003 end"}));
    EXPECT_EQ(blockText, "block one");
    EXPECT_THAT(events, ElementsAre("Report 7002 7002  block one \r\n",
                                    "Error Exception(EQZ_Exception) in Execute: In abgeleiteten Klassen \xFC"
                                    "berschreiben: StopBlock",
                                    "Terminate"));
}

// A corrupted report is lost like a short one: a transfer error of the data
// object, a break in the data, and acquisition goes on with the next report.
TEST_F(ReportThreadTest, AReportWithoutAHexHeaderIsATransferError)
{
    // Each bad header is a transfer error that the data object reports through OnError, and the
    // data report after it is still posted.
    std::vector<std::string> errors;
    data.OnError = [&](const std::string& text) { errors.push_back(text); };
    for (std::string bad : {"zz12 abc", "12", "12g4 abc", "-123 abc"}) {
        SCOPED_TRACE(bad);
        events.clear();
        errors.clear();
        // A fresh device per case, while the shared data object and log keep counting, which is
        // why the totals after the loop are 4.
        FreshDevice();
        Play(Reports({bad, DataReport("3104")}));
        EXPECT_THAT(EventsBeforeEnd(), ElementsAre("Report 3104 " + DataReport("3104")));
        EXPECT_THAT(errors, ElementsAre("Transfer error. Data lost: %" + bad + "%"));
    }
    EXPECT_EQ(log.CountPrefix("Exception(EConvertError) in ReportAuswerten: "), 4);
    EXPECT_EQ(log.Count("DataManagement: report dropped -> SuppressFirstFrequency wird true gesetzt"), 4);
    EXPECT_EQ(data.TransferErrors(), 4);
}

// One row: the result code and text returned by the device, whether the device is a file device,
// whether that result ends the thread, whether it is posted as a Result event, and a log line
// expected once.
struct TResultCase {
    int result;
    std::string text;
    bool fileDevice;
    bool ends;
    bool posted;
    std::string logLine;
};

TEST_F(ReportThreadTest, ResultCodesTakeTheirActions)
{
    const std::string r = DataReport("3104");
    // Result 7 ends the thread only on a file device; 3, 4 and 9 always end it; 2, 5 and 1 are
    // neither posted nor logged here.
    const TResultCase cases[] = {
        {0, "nothing due", false, false, true, "ERROR: GetReportThread: nothing due"},
        {7, "stopped", false, false, true, "ERROR: GetReportThread: stopped"},
        {7, "end of file", true, true, true, "GetReportThread.FileDevice closed -> Terminate"},
        {3, "connection lost", false, true, true, "ERROR: GetReportThread.Terminate"},
        {4, "connection lost", false, true, true, "ERROR: GetReportThread.Terminate"},
        {9, "fatal", false, true, true, "ERROR: GetReportThread.Terminate"},
        {2, "", false, false, false, ""},
        {5, "whatever", false, false, false, ""},
        {1, "", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + " " + c.text);
        events.clear();
        zvtest::TLogCapture caseLog;
        FreshDevice().fileDevice = c.fileDevice;
        // A command queued now is sent only when the thread goes on.
        auto t = Make();
        t->AddCmd("\x81");
        // The command was queued before the thread started, so it counts only if a second pass
        // follows the result.
        const size_t sentBefore = device->Sent().size();
        Play(std::move(t), {{c.result, c.text}, {1, r}});
        std::vector<std::string> expected;
        if (c.posted)
            expected.push_back("Result " + std::to_string(c.result) + " " + c.text);
        if (!c.ends)
            expected.push_back("Report 3104 " + r);
        EXPECT_THAT(EventsBeforeEnd(), ElementsAreArray(expected));
        EXPECT_EQ(device->Sent().size() - sentBefore, c.ends ? 0u : 1u);
        // Every case ends with exactly one Terminated=True line, whether the thread stopped by
        // itself or was stopped by the test.
        EXPECT_EQ(caseLog.Count("GetReportThread.Terminated=True"), 1);
        if (!c.logLine.empty()) {
            EXPECT_EQ(caseLog.Count(c.logLine), 1);
        }
        if (c.ends) { // ended by itself, before the test asked
            EXPECT_EQ(caseLog.Count("Terminate ReportThread: Terminate"), 0);
        }
    }
}

TEST_F(ReportThreadTest, AFailingReportCallEndsTheThread)
{
    // ThrowResult makes the fake device throw from GetReport, which ends the thread with the error
    // event.
    Play({{zvtest::ThrowResult, "boom"}, {1, DataReport("3104")}});
    EXPECT_THAT(events, ElementsAre("Error Exception(Exception) nach ZV_GetReport: boom", "Terminate"));
    EXPECT_EQ(log.Count("ERROR: GetReportThread.Terminate"), 1);
    EXPECT_EQ(log.Count("GetReportThread.Terminated=True"), 1);
}

TEST_F(ReportThreadTest, CommandsGoOutEscapedOnePerPassInOrder)
{
    auto t = Make();
    // The empty command is dropped without a send or an AddCmd log line, so only three of the four
    // commands are logged and sent.
    t->AddCmd("");
    t->AddCmd("\xA9");
    t->AddCmd(std::string("\x00\x01", 2));
    t->AddCmd("\x3F\x0C");
    Play(std::move(t), Reports({DataReport("3104"), "7004", DataReport("3104")}));
    const auto calls = device->Calls();
    ASSERT_GE(calls.size(), 6u);
    // One command follows each report call; the two-byte command goes out escaped as four bytes,
    // while A9 and 3F0C go out as they are.
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 6),
                ElementsAre("R", "CA9", "R", "C01010102", "R", "C3F0C"));
    EXPECT_EQ(log.CountPrefix("GetReportThread.AddCmd"), 3);
    EXPECT_EQ(log.Count("GetReportThread.AddCmd 0001"), 1);
    EXPECT_EQ(log.Count("GetReportThread ansiCmd=01010102"), 1);
    EXPECT_EQ(log.Count("GetReportThread ansiCmd=3F0C"), 1);
}

// The counter drops what was not yet fetched: the data object learns it
// before the first report after the command, and only from that command.
TEST_F(ReportThreadTest, ClearBufferTellsTheDataObjectThatReportsWereDiscarded)
{
    auto t = Make();
    t->AddCmd("\xA9");
    t->AddCmd("\x80");
    // A9 goes out after the first report and 80 after the second, so Discarded comes before the
    // third report and not before the second.
    Play(std::move(t), Reports({DataReport("3104"), DataReport("3104"), DataReport("3104")}));
    EXPECT_THAT(data.Calls(), ElementsAre("Begin " + DataReport("3104"), "Begin " + DataReport("3104"),
                                          "Discarded", "Begin " + DataReport("3104")));
}

TEST_F(ReportThreadTest, ARefusedCommandIsLoggedAndNotRetried)
{
    device->sendResult = 0;
    auto t = Make();
    t->AddCmd("\xA9");
    // The refused command is sent once, logged with its hex text, and the reports around it are
    // still extracted.
    Play(std::move(t), Reports({DataReport("3104"), DataReport("3104")}));
    EXPECT_EQ(device->Sent().size(), 1u);
    EXPECT_EQ(log.Count("ERROR: GetReportThread: * ZV_SendCommand FAILED A9"), 1);
    EXPECT_EQ(data.Calls().size(), 2u);
}

TEST_F(ReportThreadTest, ACommandThatThrowsEndsTheThread)
{
    // The first command throws after being recorded as sent, so the thread ends and the second
    // command never leaves.
    device->sendThrows = true;
    auto t = Make();
    t->AddCmd("\xA9");
    t->AddCmd("\xAA");
    Play(std::move(t), Reports({"7004", "7004"}));
    EXPECT_THAT(events,
                ElementsAre("Report 7004 7004",
                            "Error Exception(EQZ_Exception) nach ZV_SendCommand: send failed", "Terminate"));
    EXPECT_EQ(device->Sent().size(), 1u);
}

TEST_F(ReportThreadTest, NewDataAndTheDecimalSeparator)
{
    auto t = Make();
    t->SetDecimalSeparator(',');
    Start(std::move(t));
    // An empty report and a result 0 set no new-data flag; TakeNewData clears the flag it returns.
    Feed({{1, ""}, {0, "x"}});
    EXPECT_FALSE(thread->TakeNewData());
    Feed(Reports({"7004"}));
    EXPECT_TRUE(thread->TakeNewData());
    EXPECT_FALSE(thread->TakeNewData());
    thread->SetDecimalSeparator('.');
    Feed(Reports({"7004"}));
    Stop();
    const auto separators = device->Separators();
    // The device records the separator on every report call, so the first call sees the comma and
    // the last sees the period set later.
    ASSERT_GE(separators.size(), 4u);
    EXPECT_EQ(separators.front(), ',');
    EXPECT_EQ(separators.back(), '.');
}

TEST_F(ReportThreadTest, SlowGatesReportTheRemainingTime)
{
    // Interval codes 12 (10 s), 11 (5 s) and 10 (2 s).
    Play(Reports({DataReport("0C00"), DataReport("0C00"), DataReport("0B00"), DataReport("0A00")}));
    // The two-second gate writes no RemainTime line, yet all three logged ones also post an Info
    // event.
    EXPECT_EQ(log.Count("GetReportThread: RemainTime=10"), 2);
    EXPECT_EQ(log.Count("GetReportThread: RemainTime=5"), 1);
    EXPECT_EQ(log.CountPrefix("GetReportThread: RemainTime="), 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Info"), 3);
}

TEST_F(ReportThreadTest, LifecycleLinesComeInOrder)
{
    // An empty script: the thread only starts, is stopped by the fixture and is destroyed, so its
    // own lifecycle lines are the only ones with this prefix.
    Play({});
    ASSERT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    const auto lines = log.Lines();
    std::vector<std::string> mine;
    for (const auto& l : lines)
        if (l.rfind("GetReportThread.", 0) == 0)
            mine.push_back(l);
    EXPECT_THAT(mine, ElementsAre("GetReportThread.Execute START", "GetReportThread.Terminated=True",
                                  "GetReportThread.Execute END", "GetReportThread.Destroy",
                                  "GetReportThread.Destroy END"));
    EXPECT_EQ(log.Count("Terminate ReportThread: Terminate"), 1);
    EXPECT_EQ(log.Count("ERROR: Terminate ReportThread failed!"), 0);
    EXPECT_THAT(events, ElementsAre("Terminate"));
}

// Reads the stack size of its own thread before running the ordinary Execute; if
// pthread_getattr_np fails the size stays 0 and the test fails.
class TStackProbe : public TQZ_GetReportThread {
public:
    using TQZ_GetReportThread::TQZ_GetReportThread;
    size_t stack = 0;

protected:
    void Execute() override
    {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        TQZ_GetReportThread::Execute();
    }
};

TEST_F(ReportThreadTest, TheThreadHasAFourMebibyteStack)
{
    auto probe = std::make_unique<TStackProbe>(data, *device, gui.Dispatcher());
    size_t stack = 0;
    probe->OnTerminate = [&](TQZ_GetReportThread& sender) {
        stack = static_cast<TStackProbe&>(sender).stack;
        thread = nullptr;
    };
    Start(std::move(probe));
    Stop();
    // The value is copied in OnTerminate, after Execute has filled it in on the report thread.
    EXPECT_GE(stack, TQZ_GetReportThread::StackSize);
}

TEST_F(ReportThreadTest, ADetachedThreadLeavesTheDataObjectAndTheWindowAlone)
{
    const std::string r = DataReport("3104");
    // The thread stops inside the hand-over of the version report, which the
    // busy GUI thread does not run.
    device->Push({{1, "7001 v"}, {1, r}, {1, "7100 00000001"}, {1, "7F51 x"}, {9, "fatal"}});
    Start();
    // A queued hand-over means the thread is now blocked waiting for the GUI thread to run the
    // version report.
    while (gui.Pending() == 0)
        std::this_thread::yield();
    thread->Detach();
    thread = nullptr;
    // After Detach the data object is freed at once; the thread must go on through the script
    // without touching it.
    data.Free();
    ASSERT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    gui.ProcessEvents(); // the abandoned hand-over runs nothing
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(data.Uses(), 0);
    // Five report calls, one per scripted step; the last, result 9, ends the thread by itself.
    EXPECT_EQ(device->Calls().size(), 5u); // it went on by itself to the end
}

TEST_F(ReportThreadTest, DetachWaitsForTheDataObjectCallInProgress)
{
    std::atomic<bool> inside{false};
    // The sleep keeps the first BeginReport running while the test detaches the thread.
    data.onBegin = [&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    device->Push(Reports({DataReport("3104", 24), DataReport("3104", 24)}));
    device->Push({{9, "end"}});
    Start();
    while (!inside.load())
        std::this_thread::yield();
    thread->Detach(); // the report being extracted is finished first
    thread = nullptr;
    data.Free();
    ASSERT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    // Detach returned only after that BeginReport was done, so no use is counted after Free.
    EXPECT_EQ(data.UsesAfterFree(), 0);
    EXPECT_GE(data.Uses(), 25);
}

TEST_F(ReportThreadTest, TerminatingFromInsideAHandlerGivesUpAndDetaches)
{
    // What a lost connection does: the result handler reopens the connection,
    // which ends this thread while the thread waits for that very handler.
    auto t = Make();
    // Runs on the GUI thread while the report thread waits for it, so TerminateAndWait cannot
    // finish and gives up after its two tries of 20 ms each.
    t->OnResult = [&](int code, const std::string&) {
        events.push_back("Result " + std::to_string(code));
        TQZ_GetReportThread::TerminateAndWait(
            thread, [&] { gui.ProcessEvents(); }, 2, std::chrono::milliseconds(20));
    };
    Start(std::move(t));
    device->Push({{3, "connection lost"}});
    ASSERT_TRUE(gui.ProcessUntil([&] { return thread == nullptr; }));
    ASSERT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    gui.ProcessEvents();
    EXPECT_THAT(events, ElementsAre("Result 3")); // no OnTerminate once detached
    // Both tries are logged before the failure, and the thread is then destroyed exactly once by
    // itself.
    EXPECT_EQ(log.Count("Terminate ReportThread: Wait..."), 2);
    EXPECT_EQ(log.Count("ERROR: Terminate ReportThread failed!"), 1);
    EXPECT_EQ(log.Count("GetReportThread.Destroy END"), 1);
}

} // namespace
