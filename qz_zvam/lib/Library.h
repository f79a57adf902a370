#pragma once
// The state behind the C functions: the open connection, the two local
// servers, and device enumeration. One instance per process.

#include "Device.h"
#include "LineServer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace qzsim {

class TLibrary {
public:
    static TLibrary& Instance();

    /// 1 = open; otherwise error holds the reason.
    int Open(const std::string& openString, std::string& error);
    void Close();
    int GetReport(char sep, std::string& text);
    /// Escaped command bytes as the C function receives them.
    int SendEscapedCommand(const std::string& escaped, std::string& error);
    /// Plain command bytes of the program (after unescaping).
    int SendCommand(const std::string& bytes, std::string& error);
    /// Plain command bytes of a client of the local RPC server; the device
    /// may refuse them while the client's earlier replies are still waiting.
    int SendClientCommand(const std::string& bytes, const TLineServer::TPeer& peer, std::string& error);
    bool IsFileDevice();

    /// 0 = success; list gets the names, hasList false when there are none.
    int Enumerate(std::string& list, bool& hasList);
    std::string EnumerateError();

    bool StartRpcServer(uint16_t& port, std::string& error);
    bool StopRpcServer();
    bool StartTcpServer(uint16_t& port);
    std::string TcpServerError();
    bool StopTcpServer();
    /// Hands a report-log line to the TCP server's clients; with no client
    /// listening it costs a flag test (the program calls it for every report).
    void TcpReportLog(const char* line, int kind);

private:
    TLibrary() = default;
    std::shared_ptr<TDevice> CurrentDevice();
    bool StartServer(std::unique_ptr<TLineServer>& server, bool rpc, uint16_t& port, std::string& error);
    void UpdateSharing();

    std::mutex mutex_;
    std::condition_variable deviceChanged_;
    std::shared_ptr<TDevice> device_;
    std::string enumerateError_;
    std::string tcpError_;
    std::unique_ptr<TLineServer> rpc_;
    std::unique_ptr<TLineServer> tcp_;
    /// Servers run; reports are passed on to them. Read on every report.
    std::atomic<bool> sharing_{false};
    std::mutex serverMutex_; ///< guards rpc_ and tcp_
};

} // namespace qzsim
