#pragma once
// A connection whose reports come over the network in the line protocol:
//   SERVER:  another instance's RPC server (reports; commands allowed),
//   TCP:     another instance's TCP server (reports only),
//   <IPv4>   a network counter (zvam_netcounterd): commands go over its
//            control connection, and it sends the reports to a data port on
//            this computer.

#include "Device.h"
#include "LineProtocol.h"
#include "OpenString.h"
#include "Socket.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace qzsim {

class TNetClientDevice final : public TDevice {
public:
    /// Default ports of the forms without one.
    static constexpr uint16_t DefaultRpcPort = 8080;
    static constexpr uint16_t DefaultTcpPort = 8081;
    static constexpr uint16_t DefaultControlPort = 7530;
    static constexpr int ConnectTimeoutMs = 3000;

    /// Connects as the open string says; null with error set when that fails.
    static std::unique_ptr<TNetClientDevice> Open(const TOpenString& spec, std::string& error);

    int GetReport(char sep, std::string& text) override;
    int SendCommand(const std::string& bytes, std::string& error) override;
    void Close() override;

private:
    struct TLink {
        TFd fd;
        TLineSplitter in;
    };

    TNetClientDevice(EConnKind kind, std::string where);
    /// Reads the greeting of the expected service.
    bool Greet(TLink& link, std::string_view service, std::string& error);
    /// Reads one line within timeoutMs.
    bool ReadLine(TLink& link, std::string& line, int timeoutMs, std::string& error);
    /// Takes one line of link; returns a result, or -1 to go on.
    int Take(TLink& link, char sep, std::string& text);
    int Fail(int result, std::string text, std::string& out);

    EConnKind kind_;
    std::string where_; ///< "RPC server 127.0.0.1:8080" and the like
    TLink data_;        ///< the reports
    TLink control_;     ///< commands of a network counter (unused otherwise)
    TWakeEvent wake_;
    std::atomic<bool> closed_{false};
    std::mutex readMutex_;
    std::mutex writeMutex_;
    int deadResult_ = 0;
    std::string deadText_;
    std::string line_;
};

} // namespace qzsim
