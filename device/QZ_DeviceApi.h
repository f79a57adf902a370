#pragma once
// The program's seam to the counter library: the library's 17 functions as
// one interface, so the report thread and the windows can be tested against a
// scripted device. TQZ_LibraryApi forwards to libqz_zvam.so.

#include <cstdint>
#include <string>

class TQZ_DeviceApi {
public:
    virtual ~TQZ_DeviceApi() = default;

    /// 1 = open; otherwise errorText holds the library's text.
    virtual int OpenPort(const std::string& openString, std::string& errorText) = 0;
    virtual int ClosePort() = 0;
    /// Result code of ZV_GetReport; report is the returned text (empty for null).
    virtual int GetReport(char decimalSeparator, std::string& report) = 0;
    /// escapedCommand is the escaped command bytes without the terminating $00.
    /// 1 = sent; otherwise errorText holds the library's text.
    virtual int SendCommand(const std::string& escapedCommand, std::string& errorText) = 0;
    virtual int DebugFlags(bool reportLog, bool lowLevelLog) = 0;
    virtual int DebugLogLimit(int kind, int limit) = 0;
    virtual std::string Debug(bool on) = 0;
    virtual std::string DllVersion() = 0;
    /// 0 = success; names is the comma-separated list (empty for null).
    virtual int EnumerateDevices(std::string& names) = 0;
    virtual std::string EnumerateDevicesErrorMsg() = 0;
    /// Non-zero = running; port may be replaced by the port used.
    virtual uint8_t StartRpcServer(uint16_t& port, std::string& errorText) = 0;
    virtual uint8_t StopRpcServer() = 0;
    virtual uint8_t StartTcpServer(uint16_t& port) = 0;
    virtual std::string TcpServerError() = 0;
    virtual uint8_t StopTcpServer() = 0;
    virtual bool IsFileDevice() = 0;
    virtual void TcpReportLog(const std::string& line, int kind) = 0;
};

/// Forwards every call to the counter library linked at load time.
class TQZ_LibraryApi final : public TQZ_DeviceApi {
public:
    int OpenPort(const std::string& openString, std::string& errorText) override;
    int ClosePort() override;
    int GetReport(char decimalSeparator, std::string& report) override;
    int SendCommand(const std::string& escapedCommand, std::string& errorText) override;
    int DebugFlags(bool reportLog, bool lowLevelLog) override;
    int DebugLogLimit(int kind, int limit) override;
    std::string Debug(bool on) override;
    std::string DllVersion() override;
    int EnumerateDevices(std::string& names) override;
    std::string EnumerateDevicesErrorMsg() override;
    uint8_t StartRpcServer(uint16_t& port, std::string& errorText) override;
    uint8_t StopRpcServer() override;
    uint8_t StartTcpServer(uint16_t& port) override;
    std::string TcpServerError() override;
    uint8_t StopTcpServer() override;
    bool IsFileDevice() override;
    void TcpReportLog(const std::string& line, int kind) override;

    /// The one instance the program uses.
    static TQZ_LibraryApi& Instance();
};
