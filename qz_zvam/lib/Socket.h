#pragma once
// Thin RAII layer over IPv4 TCP sockets and an eventfd used to wake poll().

#include <cstdint>
#include <string>
#include <string_view>

namespace qzsim {

/// Owns one file descriptor.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : fd_(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

/// An eventfd: Signal() from any thread makes it readable until Drain().
class TWakeEvent {
public:
    TWakeEvent();
    int Fd() const { return fd_.Get(); }
    void Signal() const;
    void Drain() const;

private:
    TFd fd_;
};

inline constexpr uint32_t LoopbackAddress = 0x7F000001;
inline constexpr uint32_t AnyAddress = 0;

/// Address the local servers bind to: loopback, or every address when the
/// environment variable ZVAM_SERVER_BIND is "any".
uint32_t ServerBindAddress();

/// A non-blocking listening socket; port 0 takes a free port, which is
/// written back to port.
TFd Listen(uint32_t address, uint16_t& port, std::string& error);

/// A connected, non-blocking socket, or an invalid one with error set.
TFd Connect(uint32_t address, uint16_t port, int timeoutMs, std::string& error);

/// Accepts one connection within timeoutMs (non-blocking result).
TFd AcceptWithin(int listenFd, int timeoutMs, uint32_t& peer, std::string& error);

/// Writes all of data to a non-blocking socket, waiting at most timeoutMs.
bool SendAll(int fd, std::string_view data, int timeoutMs, std::string& error);

/// IPv4 address of the socket's peer (0 when unknown).
uint32_t PeerAddress(int fd);

/// "a.b.c.d:port" of the socket's peer.
std::string PeerText(int fd);

} // namespace qzsim
