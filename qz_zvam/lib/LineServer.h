#pragma once
// A TCP listener that speaks the line protocol with many clients from one
// thread of its own. Lines broadcast to all clients go through a bounded
// buffer per client: a client that falls too far behind is dropped (and
// counted), so a slow reader never stalls the device.

#include "LineProtocol.h"
#include "Socket.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzsim {

class TLineServer {
public:
    /// Answers one request line of a client; returns the reply line(s),
    /// each ending in LF, or "" for none. Runs on the server's thread.
    using THandler = std::function<std::string(const TRequest& request)>;

    struct TSettings {
        std::string name = "Server"; ///< for the debug output: "RPC server", "TCP server"
        std::string greeting;        ///< first line to each client, with LF
        size_t maxClients = 64;
        size_t maxPending = 1 << 20; ///< bytes a client may fall behind before it is dropped
    };

    TLineServer(TSettings settings, THandler handler);
    ~TLineServer();
    TLineServer(const TLineServer&) = delete;
    TLineServer& operator=(const TLineServer&) = delete;

    /// Listens on address:port (0 = a free port, written back) and starts the thread.
    bool Start(uint32_t address, uint16_t& port, std::string& error);
    /// Says BYE to the clients, closes them and ends the thread.
    void Stop();
    bool Running() const { return running_.load(); }

    /// Sends text (whole lines) to every client.
    void Broadcast(std::string_view text);

    uint64_t DroppedClients() const { return dropped_.load(); }
    size_t ClientCount() const;

private:
    struct TClient {
        TFd fd;
        std::string peer;
        TLineSplitter in;
        std::string out;
        size_t outSent = 0;
        bool drop = false;
        std::string dropReason;
    };

    void Run();
    void AcceptClients();
    /// Reads and answers; false when the client is gone.
    bool ServeInput(TClient& client);
    /// Sends what the socket takes; false on a socket error.
    bool Flush(TClient& client);
    /// Queues text for one client; marks it for dropping when too far behind. Under mutex_.
    void Queue(TClient& client, std::string_view text);

    TSettings settings_;
    THandler handler_;
    TFd listen_;
    TWakeEvent wake_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0};
    mutable std::mutex mutex_; ///< guards clients_' buffers against Broadcast
    std::vector<std::unique_ptr<TClient>> clients_;
};

} // namespace qzsim
