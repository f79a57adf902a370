#include "shell/ui/SignalCloser.h"

#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "diagnostics/LogUnit.h"

namespace {

// The handler may only do async-signal-safe work: it writes one byte into a
// pipe that the GUI thread watches. A signal that arrives while the first is
// still being handled ends the process without further clean-up.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_signals{0};

void OnSignal(int sig)
{
    if (g_signals.fetch_add(1) > 0)
        _exit(128 + sig);
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void TSignalCloser::CatchSignals()
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A launcher may hand its blocked signals on; a signal held that way
    // arrives now and is answered once the window can close.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TSignalCloser::TSignalCloser(QWidget* window, QObject* parent) : QObject(parent), window_(window)
{
    CatchSignals();
    if (g_pipe[0] < 0)
        return;
    // A signal that came while the program was starting waits in the pipe
    // and is seen at the first turn of the event loop.
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalCloser::SignalArrived);
}

TSignalCloser::~TSignalCloser()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void TSignalCloser::SignalArrived()
{
    char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
    }
    Logger.Log("Signal " + std::to_string(static_cast<int>(byte)) + " -> close main window");
    if (window_)
        window_->close();
}
