#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "acquisition/QZ_GetReportThread.h"
#include "tests/support/NullDeviceApi.h"
#include "measurement/QZ_DataManagement.h"
#include "acquisition/qt/QtGuiDispatcher.h"

namespace {

/// Processes the GUI thread's events until done() holds (at most 10 s).
bool ProcessUntil(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        TQtGuiDispatcher::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(QtGuiDispatcher, BlockingCallsRunOnTheGuiThreadInOrderWithQueuedOnes)
{
    TQtGuiDispatcher gui;
    std::vector<int> seen; // GUI thread only
    std::atomic<bool> onGuiThread{true};
    QThread* const guiThread = QThread::currentThread();
    auto worker = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100; ++i) {
            auto record = [&, i] {
                onGuiThread = onGuiThread && QThread::currentThread() == guiThread;
                seen.push_back(i);
            };
            if (i % 5 == 4)
                EXPECT_TRUE(gui.Dispatcher().RunBlocking(record));
            else
                gui.Dispatcher().Post(record);
        }
    });
    ASSERT_TRUE(ProcessUntil([&] { return seen.size() == 100; }));
    worker.get();
    EXPECT_TRUE(onGuiThread.load());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(QtGuiDispatcher, GoingAwayReleasesAWaitingThreadWithoutRunningTheCall)
{
    auto gui = std::make_unique<TQtGuiDispatcher>();
    const TQZ_GuiDispatcher dispatcher = gui->Dispatcher(); // what a worker keeps
    std::atomic<bool> ran{false}, calling{false};
    auto worker = std::async(std::launch::async, [&] {
        calling = true;
        return dispatcher.RunBlocking([&] { ran = true; });
    });
    while (!calling.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it queue and wait
    gui.reset();
    EXPECT_FALSE(worker.get());
    TQtGuiDispatcher::ProcessEvents();
    EXPECT_FALSE(ran.load());
    dispatcher.Post([&] { ran = true; }); // refused, no crash
    TQtGuiDispatcher::ProcessEvents();
    EXPECT_FALSE(ran.load());
}

/// A device whose every report is one the thread hands to the GUI.
class TPostingDevice : public TNullDeviceApi {
public:
    int GetReport(char, std::string& report) override
    {
        report = "7004 posted";
        return 1;
    }
};

TEST(QtGuiDispatcher, EndingTheReportThreadNeverDeadlocks)
{
    TQtGuiDispatcher gui;
    TPostingDevice device;
    TQZ_DataManagement data;
    TQZ_GetReportThread* thread = nullptr;
    int reports = 0;
    bool endFromHandler = false, terminated = false;
    auto start = [&] {
        auto t = std::make_unique<TQZ_GetReportThread>(data, device, gui.Dispatcher());
        t->OnReport = [&](uint16_t, const std::string&) {
            ++reports;
            if (endFromHandler) // the thread waits for this very handler
                TQZ_GetReportThread::TerminateAndWait(thread, &TQtGuiDispatcher::ProcessEvents, 2,
                                                      std::chrono::milliseconds(10));
        };
        t->OnTerminate = [&](TQZ_GetReportThread&) {
            terminated = true;
            thread = nullptr;
        };
        terminated = false;
        thread = TQZ_GetReportThread::Start(std::move(t));
    };

    // The thread is (or soon will be) waiting inside a hand-over while the GUI
    // thread waits for it to end: the wait runs the hand-over and OnTerminate.
    start();
    ASSERT_TRUE(ProcessUntil([&] { return reports > 0; }));
    TQZ_GetReportThread::TerminateAndWait(thread, &TQtGuiDispatcher::ProcessEvents);
    EXPECT_EQ(thread, nullptr);
    EXPECT_TRUE(terminated);

    // Ended from inside the handler it waits for: given up and detached.
    endFromHandler = true;
    start();
    ASSERT_TRUE(ProcessUntil([&] { return thread == nullptr; }));
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(TQZ_GetReportThread::WaitForAllEnded(std::chrono::seconds(10)));
}

} // namespace
