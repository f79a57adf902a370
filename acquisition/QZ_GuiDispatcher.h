#pragma once
// How the report thread hands work to the GUI thread. The GUI side (a Qt
// object in the program, a plain queue in the tests) creates the dispatcher
// with the function that queues a call to its event loop; worker threads keep
// copies of it. Copies share one channel, and a copy stays safe to use after
// the GUI side has gone: its hand-overs are then refused.

#include <functional>
#include <memory>
#include <stop_token>

class TQZ_GuiDispatcher {
public:
    /// Queues a call to the GUI thread's event loop; calls run in the order queued.
    using TEnqueue = std::function<void(std::function<void()>)>;

    /// A dispatcher that refuses every hand-over (no GUI thread).
    TQZ_GuiDispatcher();
    /// Must be created on the GUI thread: that thread is the one calls run on.
    explicit TQZ_GuiDispatcher(TEnqueue enqueue);

    /// Runs call on the GUI thread and waits until it has returned. Returns
    /// false without running it when cancel is requested, or the GUI side shuts
    /// down, before the GUI thread took the call up; a call already running is
    /// always waited for. On the GUI thread itself the call runs at once.
    bool RunBlocking(const std::function<void()>& call, std::stop_token cancel = {}) const;
    /// Queues call to the GUI thread and returns at once.
    void Post(std::function<void()> call) const;

    /// The GUI side is going away: refuses further hand-overs and releases
    /// every thread waiting for a call that has not started. Queued calls that
    /// the event loop still runs afterwards do nothing.
    void Shutdown() const;

private:
    struct TState;
    std::shared_ptr<TState> state_;
};
