/*
 * Checks the dispatcher that hands calls from worker threads to the fake GUI thread. RunBlocking
 * queues a call and makes the worker wait until the GUI thread has run it, and Post only queues
 * it; both land in one queue, so they keep their order. The tests cover a call made on the GUI
 * thread itself, cancelling through a stop token before or during the call, Shutdown, and a call
 * that throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "ReportThreadFakes.h"

namespace {

using zvtest::TFakeGui;

TEST(GuiDispatcher, BlockingCallRunsOnTheGuiThreadWhileTheCallerWaits)
{
    TFakeGui gui;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    auto worker = std::async(std::launch::async, [&] {
        bool ran = gui.Dispatcher().RunBlocking([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
        return ran;
    });
    while (gui.Pending() == 0)
        std::this_thread::yield();
    // The short sleep gives a caller that failed to wait time to return before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(returned.load()); // still waiting for the GUI thread
    gui.ProcessEvents();
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(GuiDispatcher, QueuedAndBlockingCallsKeepTheirOrder)
{
    TFakeGui gui;
    // Only the GUI thread pushes onto the vector, inside ProcessUntil, so it needs no lock.
    std::vector<int> seen; // GUI thread only
    auto worker = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 9)
                gui.Dispatcher().RunBlocking([&seen, i] { seen.push_back(i); });
            else
                gui.Dispatcher().Post([&seen, i] { seen.push_back(i); });
        }
    });
    ASSERT_TRUE(gui.ProcessUntil([&] { return seen.size() == 200; }));
    worker.get();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(GuiDispatcher, OnTheGuiThreadTheCallRunsAtOnce)
{
    TFakeGui gui;
    bool ran = false;
    // On the GUI thread the call runs inline; nothing is queued, so the caller cannot deadlock
    // waiting for itself.
    EXPECT_TRUE(gui.Dispatcher().RunBlocking([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(gui.Pending(), 0u);
}

TEST(GuiDispatcher, CancelBeforeTheGuiTookTheCallUpReleasesTheCaller)
{
    TFakeGui gui;
    std::stop_source cancel;
    std::atomic<bool> ran{false};
    auto worker = std::async(std::launch::async, [&] {
        return gui.Dispatcher().RunBlocking([&] { ran = true; }, cancel.get_token());
    });
    while (gui.Pending() == 0)
        std::this_thread::yield();
    cancel.request_stop();
    // The caller is released with false; the queued entry stays behind but runs nothing later.
    EXPECT_FALSE(worker.get());
    gui.ProcessEvents(); // the stale hand-over does nothing
    EXPECT_FALSE(ran.load());
    // A token already stopped refuses the call at once.
    EXPECT_FALSE(gui.Dispatcher().RunBlocking([&] { ran = true; }, cancel.get_token()));
    EXPECT_FALSE(ran.load());
}

TEST(GuiDispatcher, CancelWhileTheCallRunsStillWaitsForIt)
{
    TFakeGui gui;
    std::stop_source cancel;
    std::atomic<bool> finished{false};
    auto worker = std::async(std::launch::async, [&] {
        bool ran = gui.Dispatcher().RunBlocking(
            [&] {
                cancel.request_stop();
                finished = true;
            },
            cancel.get_token());
        return ran && finished.load();
    });
    ASSERT_TRUE(gui.ProcessUntil([&] { return finished.load(); }));
    // A stop requested after the GUI thread took the call up does not release the caller early;
    // RunBlocking waits for the call and returns true.
    EXPECT_TRUE(worker.get());
}

TEST(GuiDispatcher, ShutdownReleasesWaitersAndRefusesNewCalls)
{
    TFakeGui gui;
    std::atomic<int> ran{0};
    auto worker =
        std::async(std::launch::async, [&] { return gui.Dispatcher().RunBlocking([&] { ++ran; }); });
    while (gui.Pending() == 0)
        std::this_thread::yield();
    gui.Dispatcher().Post([&] { ++ran; });
    // The pending blocking call and the posted one are both dropped, and a post after Shutdown is
    // dropped too.
    gui.Dispatcher().Shutdown();
    EXPECT_FALSE(worker.get());
    gui.Dispatcher().Post([&] { ++ran; });
    gui.ProcessEvents();
    EXPECT_EQ(ran.load(), 0);
    // A dispatcher built with no posting function refuses blocking calls.
    EXPECT_FALSE(TQZ_GuiDispatcher().RunBlocking([&] { ++ran; }));
}

TEST(GuiDispatcher, ACallThatThrowsStillReleasesTheCaller)
{
    TFakeGui gui;
    auto worker = std::async(std::launch::async, [&] {
        return gui.Dispatcher().RunBlocking([] { throw std::runtime_error("handler failed"); });
    });
    while (gui.Pending() == 0)
        std::this_thread::yield();
    // The exception reaches the GUI thread through ProcessEvents, while the waiting caller is
    // still released with true.
    EXPECT_THROW(gui.ProcessEvents(), std::runtime_error);
    EXPECT_TRUE(worker.get());
}

} // namespace
