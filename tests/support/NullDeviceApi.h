#pragma once
// The one stand-in for the counter library in tests and fuzz targets: it
// opens, takes every command and answers every other call with "nothing"
// (GetReport: no report), so a fake writes only the calls it plays a part in.

#include "device/QZ_DeviceApi.h"

class TNullDeviceApi : public TQZ_DeviceApi {
public:
    int OpenPort(const std::string&, std::string&) override { return 1; }
    int ClosePort() override { return 1; }
    int GetReport(char, std::string& report) override
    {
        report.clear();
        return 2;
    }
    int SendCommand(const std::string&, std::string&) override { return 1; }
    bool IsFileDevice() override { return false; }
    int DebugFlags(bool, bool) override { return 0; }
    int DebugLogLimit(int, int) override { return 0; }
    std::string Debug(bool) override { return {}; }
    std::string DllVersion() override { return {}; }
    int EnumerateDevices(std::string& names) override
    {
        names.clear();
        return 0;
    }
    std::string EnumerateDevicesErrorMsg() override { return {}; }
    uint8_t StartRpcServer(uint16_t&, std::string&) override { return 0; }
    uint8_t StopRpcServer() override { return 0; }
    uint8_t StartTcpServer(uint16_t&) override { return 0; }
    std::string TcpServerError() override { return {}; }
    uint8_t StopTcpServer() override { return 0; }
    void TcpReportLog(const std::string&, int) override {}
};
