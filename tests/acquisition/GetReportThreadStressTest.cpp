// The report thread restarted a few hundred times while it runs at full
// speed: the GUI side queues commands and asks for new data meanwhile, and
// now and then ends the thread while it waits inside a blocking hand-over.
// Run under ThreadSanitizer as well.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReportThreadFakes.h"
#include "acquisition/QZ_GetReportThread.h"
#include "device/QZ_CommandEncoding.h"

namespace {

using zvtest::DataReport;
using zvtest::TStep;

enum class TEnd {
    Terminate,        // ended the ordinary way, the GUI processing events
    WhileGuiBusy,     // ended while it waits for a hand-over the busy GUI does not run
    FromInsideHandler // ended by the handler it is waiting for (a lost connection)
};

TEST(ReportThreadStress, RestartsUnderLoadLoseNoCommandAndLeaveNoUseBehind)
{
    constexpr int Rounds = 300;
    zvtest::TFakeGui gui;
    zvtest::TFakeDevice device;
    const std::string same = DataReport("3104", 24);
    const std::string changed = DataReport("3204", 24);
    const std::string overflow = DataReport("B104", 24);
    std::atomic<uint64_t> reportNumber{0};
    device.SetGenerator([&]() -> TStep {
        switch (reportNumber++ % 48) {
        case 0:
            return {1, "7004 posted"};
        case 11:
            return {1, overflow};
        case 23:
            return {1, changed};
        case 35:
            return {0, "no report"};
        default:
            return {1, same};
        }
    });

    std::vector<std::unique_ptr<zvtest::TRecordingData>> dataObjects;
    std::vector<std::string> queued; // encoded, in the order AddCmd got them
    TQZ_GetReportThread* thread = nullptr;
    int handedOver = 0, terminations = 0, newData = 0;
    auto processEvents = [&] { gui.ProcessEvents(); };

    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        const TEnd end = round % 10 == 8   ? TEnd::WhileGuiBusy
                         : round % 10 == 9 ? TEnd::FromInsideHandler
                                           : TEnd::Terminate;
        dataObjects.push_back(std::make_unique<zvtest::TRecordingData>());
        zvtest::TRecordingData& data = *dataObjects.back();
        data.CountOnly();

        auto t = std::make_unique<TQZ_GetReportThread>(data, device, gui.Dispatcher());
        bool endInHandler = false;
        t->OnReport = [&](uint16_t code, const std::string&) {
            ++handedOver;
            if (endInHandler && code == 0x7004) {
                endInHandler = false;
                TQZ_GetReportThread::TerminateAndWait(thread, processEvents, 2, std::chrono::milliseconds(1));
            }
        };
        t->OnOverflow = [&](TQZ_GetReportThread&) { ++handedOver; };
        t->OnResult = [&](int, const std::string&) { ++handedOver; };
        t->OnTerminate = [&](TQZ_GetReportThread& sender) {
            ++terminations;
            if (&sender == thread)
                thread = nullptr;
        };
        thread = TQZ_GetReportThread::Start(std::move(t));

        // Commands with the bytes that need escaping, queued while it runs.
        const size_t sentBefore = device.Sent().size();
        const int commands = 1 + round % 4;
        for (int k = 0; k < commands; ++k) {
            const std::string command{static_cast<char>(k % 3), static_cast<char>(round & 0xFF),
                                      static_cast<char>(0xA0 + k)};
            thread->AddCmd(command);
            queued.push_back(EncodeCommand(command));
            thread->SetDecimalSeparator(k % 2 ? ',' : '.');
            newData += thread->TakeNewData();
            gui.ProcessEvents();
        }
        ASSERT_TRUE(gui.ProcessUntil([&] {
            newData += thread->TakeNewData();
            return device.Sent().size() == sentBefore + commands;
        }));

        switch (end) {
        case TEnd::Terminate:
            TQZ_GetReportThread::TerminateAndWait(thread, processEvents, 5, std::chrono::milliseconds(20));
            break;
        case TEnd::WhileGuiBusy:
            while (gui.Pending() == 0) // the next posted report holds it
                std::this_thread::yield();
            TQZ_GetReportThread::TerminateAndWait(
                thread, [] {}, 2, std::chrono::milliseconds(1));
            gui.ProcessEvents(); // the abandoned hand-over does nothing
            break;
        case TEnd::FromInsideHandler:
            endInHandler = true;
            ASSERT_TRUE(gui.ProcessUntil([&] { return thread == nullptr; }));
            break;
        }
        ASSERT_EQ(thread, nullptr);
        // The window frees the data object now; the thread must not touch it again.
        data.Free();
    }

    ASSERT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(30)));
    EXPECT_EQ(TQZ_GetReportThread::LiveCount(), 0);
    gui.ProcessEvents();
    EXPECT_EQ(device.Sent(), queued);
    EXPECT_EQ(terminations, Rounds * 8 / 10); // detached threads get no OnTerminate
    EXPECT_GT(handedOver, Rounds);
    EXPECT_GT(newData, 0);
    for (const auto& data : dataObjects)
        ASSERT_EQ(data->UsesAfterFree(), 0);
}

} // namespace
