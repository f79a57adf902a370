#include "Socket.h"

#include "OpenString.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzsim {
namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

void TFd::Reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

TWakeEvent::TWakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void TWakeEvent::Signal() const
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_.Get(), &one, sizeof one);
}

void TWakeEvent::Drain() const
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_.Get(), &value, sizeof value);
}

uint32_t ServerBindAddress()
{
    const char* bind = std::getenv("ZVAM_SERVER_BIND");
    return bind && std::strcmp(bind, "any") == 0 ? AnyAddress : LoopbackAddress;
}

TFd Listen(uint32_t address, uint16_t& port, std::string& error)
{
    TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = Errno("Cannot create a socket");
        return {};
    }
    const int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = MakeAddress(address, port);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = Errno("Cannot bind to " + IPv4Text(address) + ":" + std::to_string(port));
        return {};
    }
    if (::listen(fd.Get(), SOMAXCONN) != 0) {
        error = Errno("Cannot listen on port " + std::to_string(port));
        return {};
    }
    socklen_t len = sizeof sa;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    return fd;
}

TFd Connect(uint32_t address, uint16_t port, int timeoutMs, std::string& error)
{
    const std::string where = IPv4Text(address) + ":" + std::to_string(port);
    TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = Errno("Cannot create a socket");
        return {};
    }
    sockaddr_in sa = MakeAddress(address, port);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            error = Errno("Cannot connect to " + where);
            return {};
        }
        pollfd p{fd.Get(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0) {
            error = "Cannot connect to " + where + ": no answer within " + std::to_string(timeoutMs) + " ms";
            return {};
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len);
        if (ready < 0 || soError != 0) {
            errno = ready < 0 ? errno : soError;
            error = Errno("Cannot connect to " + where);
            return {};
        }
    }
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

TFd AcceptWithin(int listenFd, int timeoutMs, uint32_t& peer, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        TFd fd(::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.Valid()) {
            peer = ntohl(sa.sin_addr.s_addr);
            return fd;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = Errno("Accept failed");
            return {};
        }
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) == 0) {
            error = "No connection within " + std::to_string(timeoutMs) + " ms";
            return {};
        }
    }
}

bool SendAll(int fd, std::string_view data, int timeoutMs, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = Errno("Send failed");
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) == 0) {
            error = "Send timed out";
            return false;
        }
    }
    return true;
}

uint32_t PeerAddress(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohl(sa.sin_addr.s_addr);
}

std::string PeerText(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return "?";
    return IPv4Text(ntohl(sa.sin_addr.s_addr)) + ":" + std::to_string(ntohs(sa.sin_port));
}

} // namespace qzsim
