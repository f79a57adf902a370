/*
 * Runs the simulated network counter on its own thread. Run serves each accepted control
 * connection to its end before accepting the next, so only one client is served at a time. Serve
 * greets, then reads requests. DATA connects back to the client's address and creates a fresh
 * TSimDevice from cfg_, after which each pass of the loop pulls one report and sends it as "R
 * <report>" on the data link. Stop sets stop_ and signals wake_, which both loops notice within
 * one poll, then joins the thread.
 */
#include "NetCounterDaemon.h"

#include "DebugLog.h"
#include "LineProtocol.h"
#include "SimDevice.h"

#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/socket.h>

namespace qzsim {
namespace {

// Bounds each send; a client that stops reading ends its session when the send fails.
constexpr int SendTimeoutMs = 2000;
/// The client number of the one client a session serves.
constexpr uint64_t SessionClient = 1;

} // namespace

bool TNetCounterDaemon::Start(uint32_t address, uint16_t& port, std::string& error)
{
    listen_ = Listen(address, port, error);
    if (!listen_.Valid())
        return false;
    // Reset before the thread starts, because an earlier Stop left it true.
    stop_ = false;
    wake_.Drain(); // a stop request of an earlier run
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TNetCounterDaemon::Stop()
{
    // Without a running thread there is nothing to stop, so the destructor is harmless after a
    // failed Start.
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake_.Signal();
    thread_.join();
    // The listener is closed only after join, because Run polls it until then.
    listen_.Reset();
}

void TNetCounterDaemon::Run()
{
    while (!stop_) {
        pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {listen_.Get(), POLLIN, 0}};
        // Timeouts and poll errors both return to the stop_ check.
        if (::poll(fds, 2, 1000) <= 0)
            continue;
        uint32_t peer = 0;
        std::string error;
        // Timeout 0, because poll has already returned; when only wake_ fired, this accept yields
        // nothing and the loop checks stop_.
        TFd control = AcceptWithin(listen_.Get(), 0, peer, error);
        if (control.Valid())
            Serve(std::move(control));
    }
}

void TNetCounterDaemon::Serve(TFd control)
{
    std::string error;
    if (!SendAll(control.Get(), "ZVAM NETCOUNTER 1\n", SendTimeoutMs, error))
        return;
    TLineSplitter in;
    TFd data;
    std::unique_ptr<TSimDevice> device;
    std::string report;
    std::string line;
    while (!stop_) {
        // While streaming, the device paces the loop (it returns at least
        // every 25 ms); otherwise wait for the client.
        if (device) {
            // Results other than a report, a lost connection or a fatal error send nothing and the
            // loop goes on.
            const int result = device->GetReport('.', report);
            if (result == ResultReport && !SendAll(data.Get(), "R " + report + "\n", SendTimeoutMs, error))
                return;
            if (result == ResultLost || result == ResultLost4 || result == ResultFatal) {
                SendAll(control.Get(), "BYE " + report + "\n", SendTimeoutMs, error);
                return;
            }
        }
        pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {control.Get(), POLLIN, 0}};
        // While streaming, the poll does not wait, so commands are read between reports without
        // delaying them.
        if (::poll(fds, 2, device ? 0 : 1000) <= 0)
            continue;
        if (fds[0].revents)
            continue; // stop_ is checked by the loop
        char buf[4096];
        const ssize_t n = ::recv(control.Get(), buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
        if (n > 0)
            in.Append(std::string_view(buf, static_cast<size_t>(n)));
        while (in.Next(line)) {
            const TRequest request = ParseRequest(line);
            std::string reply = "OK\n";
            switch (request.kind) {
            // The data connection is made before the device, so a failed connect leaves the
            // session able to try DATA again.
            case ERequest::Data:
                if (device) {
                    reply = "ERR data port already set\n";
                    break;
                }
                // Reports go only to the address the client connects from.
                data = Connect(PeerAddress(control.Get()), request.port, SendTimeoutMs, error);
                if (!data.Valid())
                    reply = "ERR " + error + "\n";
                else
                    device = std::make_unique<TSimDevice>(cfg_);
                break;
            case ERequest::Command:
                // The one client of this session: its replies are bounded
                // like those of an RPC client.
                if (!device || device->SendClientCommand(request.bytes, SessionClient, error) != 1)
                    reply = "ERR " + (device ? error : std::string("no data port yet")) + "\n";
                break;
            case ERequest::Ping:
                reply = "PONG\n";
                break;
            // QUIT ends the session without a reply.
            case ERequest::Quit:
                return;
            case ERequest::Bad:
                reply = "ERR " + request.error + "\n";
                break;
            }
            if (!SendAll(control.Get(), reply, SendTimeoutMs, error))
                return;
        }
        // A line that is too long closes the session.
        if (in.TooLong())
            return;
    }
}

} // namespace qzsim
