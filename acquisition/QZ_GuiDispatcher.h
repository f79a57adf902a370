#pragma once
// How the report thread hands work to the GUI thread. The program gives it a
// Qt implementation; tests give it one of their own.

#include <functional>

class TQZ_GuiDispatcher {
public:
    virtual ~TQZ_GuiDispatcher() = default;
    /// Runs call on the GUI thread and waits until it has returned. Returns
    /// false (without running it) when the hand-over was cancelled because
    /// the receiver is shutting down.
    virtual bool RunBlocking(const std::function<void()>& call) = 0;
    /// Queues call to the GUI thread; calls run in the order queued.
    virtual void Post(std::function<void()> call) = 0;
};
