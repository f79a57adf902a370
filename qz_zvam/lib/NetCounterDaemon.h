#pragma once
// The simulated network counter behind the "<IPv4>[:data port]" open string.
// It listens on a control port for one client at a time; the client names a
// data port with "DATA <port>", the counter connects back to the client's
// own address on that port and streams its reports there, while commands
// ("C <hex>") come over the control connection. A fresh simulated counter
// (of the daemon's options) starts for every client.

#include "SimConfig.h"
#include "Socket.h"

#include <atomic>
#include <string>
#include <thread>

namespace qzsim {

class TNetCounterDaemon {
public:
    explicit TNetCounterDaemon(TSimConfig cfg) : cfg_(std::move(cfg)) {}
    ~TNetCounterDaemon() { Stop(); }
    TNetCounterDaemon(const TNetCounterDaemon&) = delete;
    TNetCounterDaemon& operator=(const TNetCounterDaemon&) = delete;

    /// Listens on address:port (0 = a free port, written back) and serves on a thread.
    bool Start(uint32_t address, uint16_t& port, std::string& error);
    void Stop();

private:
    void Run();
    void Serve(TFd control);

    TSimConfig cfg_;
    TFd listen_;
    TWakeEvent wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

} // namespace qzsim
