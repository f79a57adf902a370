// The acquisition session without any window: a scripted device, the test's
// thread as the GUI thread. Reports flow from the device through the report
// thread into the data object and on to its receivers; the front end hears
// the data object's events on its own thread.

#include "ReportThreadFakes.h"
#include "acquisition/ZVAM_Session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace zvtest;
using ::testing::Contains;
using ::testing::StartsWith;

// A device whose TCP report log keeps the lines (report thread).
class TLoggingDevice : public TFakeDevice {
public:
    void TcpReportLog(const std::string& line, int kind) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::to_string(kind) + " " + line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Phase report n of two channels at 10 MHz and 5 MHz, 1 ms gate.
std::string PhaseReport(int64_t n)
{
    auto field = [](int64_t periods) {
        const std::string digits = std::to_string(periods);
        return "+" + std::string(12 - digits.size(), '0') + digits + ".250000000000";
    };
    return "0000;" + field(n * 10000) + ";" + field(n * 5000);
}

class SessionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        session.Stop([&] { gui.ProcessEvents(); });
        EXPECT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
    }

    TLogCapture log;
    TFakeGui gui;
    TLoggingDevice device;
    TZVAM_Session session{device, gui.Dispatcher()};
};

TEST_F(SessionTest, ReportsReachTheDataObjectAndEveryReceiver)
{
    std::vector<std::string> errors;
    std::vector<int32_t> counts;
    session.SetDataEvents([&](const std::string& e) { errors.push_back(e); },
                          [&](int32_t n) { counts.push_back(n); }, nullptr);
    bool terminated = false;
    TZVAM_Session::TThreadEvents events;
    events.OnTerminated = [&] { terminated = true; };
    session.SetThreadEvents(events);
    std::vector<TStep> steps;
    for (int64_t n = 0; n < 300; ++n)
        steps.push_back({1, n == 150 ? "0000;+0000" : PhaseReport(n)});
    device.Push(steps);
    session.Start(true, '.');
    EXPECT_TRUE(session.Running());
    ASSERT_TRUE(gui.ProcessUntil([&] { return device.ScriptDone(); }));
    // Ending acquisition hands what the receivers hold back over.
    session.Stop([&] { gui.ProcessEvents(); });
    EXPECT_FALSE(session.Running());
    EXPECT_TRUE(terminated);
    gui.ProcessEvents();

    // The data object's events came on this thread, in order.
    EXPECT_THAT(counts, ::testing::ElementsAre(2));
    EXPECT_THAT(errors, Contains(StartsWith("Transfer error. Data lost: %0000;+0000%")));
    // The live analysis got every stored report, the transfer error as a gap.
    EXPECT_EQ(session.Live().Run().Reports, 299);
    EXPECT_EQ(session.Live().Gaps(2, TLiveSource::PhaseDifference), 1);
    // The TCP report log got the phase, frequency and difference lines.
    const auto lines = device.Lines();
    EXPECT_THAT(lines, Contains(StartsWith("1 ")));
    EXPECT_THAT(lines, Contains(StartsWith("2 ")));
    EXPECT_NE(session.Data().GetDisplayText(), "no data");
}

TEST_F(SessionTest, ANewConnectionDoesNotContinueTheOldOne)
{
    device.Push({{1, PhaseReport(0)}, {1, PhaseReport(1)}});
    session.Start(true, '.');
    ASSERT_TRUE(gui.ProcessUntil([&] { return device.ScriptDone(); }));
    EXPECT_TRUE(session.Data().GetContinuity(1).Continuous());
    session.Stop([&] { gui.ProcessEvents(); });

    device.Push({{1, PhaseReport(7)}});
    session.Start(true, '.');
    ASSERT_TRUE(gui.ProcessUntil([&] { return device.ScriptDone(); }));
    EXPECT_EQ(session.Data().GetContinuity(1).Cause, TQZ_Break::Reconnect);
}

} // namespace
