/*
 * Declares a gMock double of the counter library interface, with one mock for each virtual method.
 * Tests can script the results of port, report, command, debug and server calls and check which
 * calls the code under test makes. Out-parameters passed by reference, such as the reply string of
 * SendCommand, are filled only when a test action writes them.
 */
#pragma once
// A scriptable counter library for tests of code that goes through the
// device seam.

#include <gmock/gmock.h>

#include "device/QZ_DeviceApi.h"

class MockDeviceApi : public TQZ_DeviceApi {
public:
    MOCK_METHOD(int, OpenPort, (const std::string&, std::string&), (override));
    MOCK_METHOD(int, ClosePort, (), (override));
    MOCK_METHOD(int, GetReport, (char, std::string&), (override));
    MOCK_METHOD(int, SendCommand, (const std::string&, std::string&), (override));
    MOCK_METHOD(int, DebugFlags, (bool, bool), (override));
    MOCK_METHOD(int, DebugLogLimit, (int, int), (override));
    MOCK_METHOD(std::string, Debug, (bool), (override));
    MOCK_METHOD(std::string, DllVersion, (), (override));
    MOCK_METHOD(int, EnumerateDevices, (std::string&), (override));
    MOCK_METHOD(std::string, EnumerateDevicesErrorMsg, (), (override));
    MOCK_METHOD(uint8_t, StartRpcServer, (uint16_t&, std::string&), (override));
    MOCK_METHOD(uint8_t, StopRpcServer, (), (override));
    MOCK_METHOD(uint8_t, StartTcpServer, (uint16_t&), (override));
    MOCK_METHOD(std::string, TcpServerError, (), (override));
    MOCK_METHOD(uint8_t, StopTcpServer, (), (override));
    MOCK_METHOD(bool, IsFileDevice, (), (override));
    MOCK_METHOD(void, TcpReportLog, (const std::string&, int), (override));
};
