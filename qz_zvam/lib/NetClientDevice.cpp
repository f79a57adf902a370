/*
 * Connects to a remote report source that speaks the line protocol and turns its lines into device
 * results. Open takes an already parsed open string, connects and checks the greeting through
 * Greet and ReadLine. For a network counter it also listens locally, asks the counter over the
 * control link to connect back with a DATA request, and accepts that connection only from the
 * counter's address. GetReport holds readMutex_ while it drains buffered lines of data_ and then
 * control_ through Take, polling both sockets and wake_ until it has a result or MaxReportWait
 * runs out. Fail makes a lost connection sticky in deadResult_ and deadText_, and Close sets
 * closed_ and signals wake_ so a waiting GetReport returns idle.
 */
#include "NetClientDevice.h"

#include "CommandParser.h"
#include "DebugLog.h"
#include "ReportFormatter.h"
#include "SimOptions.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace qzsim {

TNetClientDevice::TNetClientDevice(EConnKind kind, std::string where) : kind_(kind), where_(std::move(where))
{
}

// Builds the device first so that Greet and ReadLine can use where_ in their errors; every failure
// path returns null with error set.
std::unique_ptr<TNetClientDevice> TNetClientDevice::Open(const TOpenString& spec, std::string& error)
{
    uint16_t port = spec.port;
    // For a network counter this default is overwritten just below, because the port written there
    // names the local data port, not the control port.
    if (!spec.hasPort)
        port = spec.kind == EConnKind::RpcServer ? DefaultRpcPort : DefaultTcpPort;
    if (spec.kind == EConnKind::NetCounter) {
        port = DefaultControlPort;
        // Each ctrl option is checked in turn, so the last valid one wins; 0 is refused here
        // although ParsePort accepts it.
        for (const auto& [key, value] : spec.options)
            if (key == "ctrl" && (!ParsePort(value, port) || port == 0)) {
                error = "Option ctrl=" + value + ": must be a port from 1 to 65535";
                return nullptr;
            }
    }
    const std::string where =
        std::string(ConnKindName(spec.kind)) + " " + spec.addressText + ":" + std::to_string(port);
    std::unique_ptr<TNetClientDevice> dev(new TNetClientDevice(spec.kind, where));
    // Connect fills error itself on failure, so it is passed on unchanged.
    TFd fd = Connect(spec.address, port, ConnectTimeoutMs, error);
    if (!fd.Valid())
        return nullptr;

    if (spec.kind != EConnKind::NetCounter) {
        dev->data_.fd = std::move(fd);
        // Greet accepts a hello whose text starts with "RPC" or "TCP", matching the kind that was
        // asked for.
        return dev->Greet(dev->data_, spec.kind == EConnKind::RpcServer ? "RPC" : "TCP", error)
                   ? std::move(dev)
                   : nullptr;
    }

    // The network counter sends its reports to a data port on this computer,
    // reached from its side; listen on loopback only when it is local.
    dev->control_.fd = std::move(fd);
    if (!dev->Greet(dev->control_, "NETCOUNTER", error))
        return nullptr;
    // A written port names the local data port; 0 asks Listen for a free one, which the DATA
    // request below then names.
    uint16_t dataPort = spec.hasPort ? spec.port : 0;
    // The top byte is 127 for any 127.x.x.x address in host order; such a counter runs on this
    // computer, so loopback suffices, while a remote one must reach all interfaces.
    const uint32_t bindTo = (spec.address >> 24) == 127 ? LoopbackAddress : AnyAddress;
    TFd listener = Listen(bindTo, dataPort, error);
    if (!listener.Valid()) {
        error = "Local data port: " + error;
        return nullptr;
    }
    std::string reply;
    // Exactly one reply line must follow the DATA request on the control link.
    if (!SendAll(dev->control_.fd.Get(), "DATA " + std::to_string(dataPort) + "\n", ConnectTimeoutMs,
                 error) ||
        !dev->ReadLine(dev->control_, reply, ConnectTimeoutMs, error))
        return nullptr;
    if (ParseServerLine(reply).kind != EServerLine::Ok) {
        error = where + " refused the data port: " + reply;
        return nullptr;
    }
    uint32_t peer = 0;
    // Only the counter itself may deliver the reports.
    const auto deadline = TClock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    // Connections from other peers are logged and dropped, and accepting goes on against one
    // shared deadline, so stray connections cannot stretch the wait.
    while (!dev->data_.fd.Valid()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        TFd data =
            AcceptWithin(listener.Get(), static_cast<int>(std::max<int64_t>(0, left.count())), peer, error);
        if (!data.Valid()) {
            error = where + " did not connect to data port " + std::to_string(dataPort) + ": " + error;
            return nullptr;
        }
        // Both addresses in 127.x.x.x count as the same computer, since a local counter may
        // connect from a loopback address other than the one written.
        if (peer == spec.address || (peer >> 24 == 127 && spec.address >> 24 == 127))
            dev->data_.fd = std::move(data);
        else
            DebugLine("NetCounter: refused data connection from " + IPv4Text(peer));
    }
    return dev;
}

// Returns a line that is already buffered before touching the socket; otherwise it polls and
// receives until a whole line is in, all under one deadline fixed on entry. Bytes after the line
// stay in link.in, so GetReport later sees what arrived along with the greeting.
bool TNetClientDevice::ReadLine(TLink& link, std::string& line, int timeoutMs, std::string& error)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!link.in.Next(line)) {
        if (link.in.TooLong()) {
            error = where_ + " sent a line that is too long";
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        pollfd p{link.fd.Get(), POLLIN, 0};
        // A poll error is reported as the same timeout as poll returning 0.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            error = where_ + " did not answer within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        char buf[4096];
        const ssize_t n = ::recv(link.fd.Get(), buf, sizeof buf, 0);
        // 0 bytes means the peer closed; EAGAIN and EINTR just retry the loop.
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            error = where_ + " closed the connection";
            return false;
        }
        if (n > 0)
            link.in.Append(std::string_view(buf, static_cast<size_t>(n)));
    }
    return true;
}

// An ERR line passes on the server's own reason; any other line that is not a hello starting with
// service means a different kind of peer, and at most 80 characters of it are quoted.
bool TNetClientDevice::Greet(TLink& link, std::string_view service, std::string& error)
{
    std::string line;
    if (!ReadLine(link, line, ConnectTimeoutMs, error))
        return false;
    const TServerLine hello = ParseServerLine(line);
    if (hello.kind == EServerLine::Error) {
        error = where_ + " refused the connection: " + std::string(hello.text);
        return false;
    }
    if (hello.kind != EServerLine::Hello || hello.text.substr(0, service.size()) != service) {
        error = where_ + " is not a " + std::string(ConnKindName(kind_)) +
                " (it said: " + line.substr(0, 80) + ")";
        return false;
    }
    return true;
}

// Returns result so that callers can write return Fail(...); GetReport repeats the stored result
// and text on every later call.
int TNetClientDevice::Fail(int result, std::string text, std::string& out)
{
    deadResult_ = result;
    deadText_ = std::move(text);
    out = deadText_;
    DebugLine(deadText_);
    return result;
}

// Consumes buffered lines until one gives a result: a report, with sep applied; an ERR line as a
// notice; or BYE, which ends the connection. Lines of other kinds are skipped, and -1 means no
// complete line is left.
int TNetClientDevice::Take(TLink& link, char sep, std::string& text)
{
    while (link.in.Next(line_)) {
        const TServerLine msg = ParseServerLine(line_);
        switch (msg.kind) {
        case EServerLine::Report:
            text.assign(msg.text);
            SetReportSeparator(text, sep);
            return ResultReport;
        case EServerLine::Error:
            text = where_ + ": " + std::string(msg.text);
            return ResultNotice;
        case EServerLine::Bye:
            return Fail(ResultLost, "Connection to " + where_ + " ended: " + std::string(msg.text), text);
        default:
            break; // greetings, log lines and answers carry no report
        }
    }
    if (link.in.TooLong())
        return Fail(ResultLost4, where_ + " sent a line that is too long", text);
    return -1;
}

int TNetClientDevice::GetReport(char sep, std::string& text)
{
    // Only one reader at a time; the closed and dead checks below come first on every pass.
    std::lock_guard lock(readMutex_);
    const auto deadline = TClock::now() + MaxReportWait;
    while (true) {
        if (closed_) {
            text.clear();
            return ResultIdle;
        }
        if (deadResult_ != 0) {
            text = deadText_;
            return deadResult_;
        }
        // Buffered lines are taken before any poll, because ReadLine may already have left lines
        // in link.in.
        for (TLink* link : {&data_, &control_})
            if (link->fd.Valid())
                if (const int r = Take(*link, sep, text); r >= 0)
                    return r;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            text.clear();
            return ResultIdle;
        }
        pollfd fds[3] = {
            {wake_.Fd(), POLLIN, 0}, {data_.fd.Get(), POLLIN, 0}, {control_.fd.Get(), POLLIN, 0}};
        // A non-network-counter device has no control socket, so the poll covers only wake_ and
        // data_. A wake on wake_ just ends the poll, and the loop then sees closed_.
        if (::poll(fds, control_.fd.Valid() ? 3 : 2, static_cast<int>(left)) < 0 && errno != EINTR)
            return Fail(ResultLost4, "Waiting for " + where_ + " failed: " + std::strerror(errno), text);
        for (int i = 1; i < 3; ++i) {
            // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and ends the
            // connection through Fail.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            TLink& link = i == 1 ? data_ : control_;
            char buf[16384];
            const ssize_t n = ::recv(link.fd.Get(), buf, sizeof buf, 0);
            if (n == 0)
                return Fail(ResultLost, "Connection to " + where_ + " lost: closed by the peer", text);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return Fail(ResultLost4, "Connection to " + where_ + " lost: " + std::strerror(errno), text);
            if (n > 0)
                link.in.Append(std::string_view(buf, static_cast<size_t>(n)));
        }
    }
}

// Returns 1 when the whole request was sent, else 0 with error set.
int TNetClientDevice::SendCommand(const std::string& bytes, std::string& error)
{
    if (kind_ == EConnKind::TcpServer) {
        error = "A TCP server connection cannot send commands";
        return 0;
    }
    if (closed_) {
        error = "Connection to " + where_ + " is closed";
        return 0;
    }
    std::lock_guard lock(writeMutex_);
    // A network counter takes commands on its control link; an RPC server takes them on its single
    // connection.
    const TLink& link = kind_ == EConnKind::NetCounter ? control_ : data_;
    if (!SendAll(link.fd.Get(), FormatCommandRequest(bytes), ConnectTimeoutMs, error)) {
        error = "Command to " + where_ + ": " + error;
        return 0;
    }
    return 1;
}

void TNetClientDevice::Close()
{
    closed_ = true;
    wake_.Signal();
}

} // namespace qzsim
