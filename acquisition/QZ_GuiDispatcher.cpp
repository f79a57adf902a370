#include "acquisition/QZ_GuiDispatcher.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct TQZ_GuiDispatcher::TState {
    std::mutex mutex;
    std::condition_variable changed;
    // Cleared by Shutdown, so nothing reaches a GUI side that is being destroyed.
    TEnqueue enqueue;
    std::thread::id guiThread = std::this_thread::get_id();
};

namespace {
// A blocking hand-over moves from Pending to Running (taken up by the GUI
// thread) and then to Done, or from Pending to Cancelled. Guarded by the
// state's mutex.
enum class TPhase { Pending, Running, Done, Cancelled };
} // namespace

TQZ_GuiDispatcher::TQZ_GuiDispatcher() : state_(std::make_shared<TState>()) {}

TQZ_GuiDispatcher::TQZ_GuiDispatcher(TEnqueue enqueue) : state_(std::make_shared<TState>())
{
    state_->enqueue = std::move(enqueue);
}

bool TQZ_GuiDispatcher::RunBlocking(const std::function<void()>& call, std::stop_token cancel) const
{
    if (cancel.stop_requested())
        return false;
    auto phase = std::make_shared<TPhase>(TPhase::Pending);
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->enqueue)
            return false;
        if (std::this_thread::get_id() == state_->guiThread) {
            // Waiting for ourselves would never end.
            lock.unlock();
            call();
            return true;
        }
        state_->enqueue([state = state_, phase, call = &call] {
            {
                std::lock_guard lock(state->mutex);
                if (*phase != TPhase::Pending || !state->enqueue)
                    return;
                *phase = TPhase::Running;
            }
            // The waiting thread is released even when the call throws.
            struct TRelease {
                TState& state;
                TPhase& phase;
                ~TRelease()
                {
                    std::lock_guard lock(state.mutex);
                    phase = TPhase::Done;
                    state.changed.notify_all();
                }
            } release{*state, *phase};
            (*call)();
        });
    }
    // From here on only the shared state is used: the GUI side may be gone.
    std::shared_ptr<TState> state = state_;
    std::stop_callback onCancel(cancel, [&] {
        std::lock_guard lock(state->mutex);
        if (*phase == TPhase::Pending) {
            *phase = TPhase::Cancelled;
            state->changed.notify_all();
        }
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] {
        return *phase == TPhase::Done || *phase == TPhase::Cancelled ||
               (*phase == TPhase::Pending && !state->enqueue);
    });
    if (*phase == TPhase::Pending)
        *phase = TPhase::Cancelled;
    return *phase == TPhase::Done;
}

void TQZ_GuiDispatcher::Post(std::function<void()> call) const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->enqueue)
        return;
    state_->enqueue([state = state_, call = std::move(call)] {
        {
            std::lock_guard lock(state->mutex);
            if (!state->enqueue)
                return;
        }
        call();
    });
}

void TQZ_GuiDispatcher::Shutdown() const
{
    TEnqueue gone;
    {
        std::lock_guard lock(state_->mutex);
        gone.swap(state_->enqueue);
        state_->changed.notify_all();
    }
    // gone is destroyed outside the lock: it may own GUI-side resources.
}
