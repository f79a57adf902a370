/*
 * Wraps the counter library's C calls behind the TQZ_DeviceApi interface and turns the library's C
 * strings into std::string, with null read as empty. Several calls pass in a pointer to their own
 * text and get it back replaced by the library's answer: if the pointer still points at the input,
 * the library gave no text. Instance() holds the one object the program uses.
 */
#include "device/QZ_DeviceApi.h"

#include "qz_zvam.h"

namespace {
// Null becomes an empty string, so no caller has to test the library's pointers.
std::string Copy(const char* text)
{
    return text ? std::string(text) : std::string();
}
} // namespace

int TQZ_LibraryApi::OpenPort(const std::string& openString, std::string& errorText)
{
    const char* text = openString.c_str();
    // The library gets the address of the pointer. It may point it at its own error text; if the
    // pointer is unchanged, errorText stays empty.
    int result = ZV_OpenPortBlockingIO(&text);
    if (result != 1)
        errorText = (text == openString.c_str()) ? std::string() : Copy(text);
    return result;
}

int TQZ_LibraryApi::ClosePort()
{
    return ZV_ClosePort();
}

int TQZ_LibraryApi::GetReport(char decimalSeparator, std::string& report)
{
    const char sep[2] = {decimalSeparator, '\0'};
    const char* text = sep;
    // The separator goes in as a one-character C string. An unchanged pointer means no report came
    // back, so report is cleared.
    int result = ZV_GetReport(&text);
    report = (text == sep) ? std::string() : Copy(text);
    return result;
}

int TQZ_LibraryApi::SendCommand(const std::string& escapedCommand, std::string& errorText)
{
    const char* text = escapedCommand.c_str(); // std::string keeps the terminating $00
    int result = ZV_SendCommand(&text);
    if (result != 1)
        errorText = (text == escapedCommand.c_str()) ? std::string() : Copy(text);
    return result;
}

int TQZ_LibraryApi::DebugFlags(bool reportLog, bool lowLevelLog)
{
    return ZV_DebugFlags(reportLog ? 1 : 0, lowLevelLog ? 1 : 0);
}

int TQZ_LibraryApi::DebugLogLimit(int kind, int limit)
{
    return ZV_DebugLogLimit(kind, limit);
}
std::string TQZ_LibraryApi::Debug(bool on)
{
    return Copy(QZ_Debug(on ? 1 : 0));
}
std::string TQZ_LibraryApi::DllVersion()
{
    return Copy(QZ_GetDLLVersion());
}

int TQZ_LibraryApi::EnumerateDevices(std::string& names)
{
    const char* list = nullptr;
    // On return, list is null or the comma-separated names; null becomes "".
    int result = QZ_EnumerateDevices(&list, 3);
    names = Copy(list);
    return result;
}

std::string TQZ_LibraryApi::EnumerateDevicesErrorMsg()
{
    return Copy(QZ_GetEnumerateDevicesErrorMsg(0));
}

uint8_t TQZ_LibraryApi::StartRpcServer(uint16_t& port, std::string& errorText)
{
    const char* text = nullptr;
    // The library may overwrite port with the port it actually used and sets text to its message,
    // or leaves it null.
    uint8_t running = QZ_StartRpcServer(&port, &text);
    errorText = Copy(text);
    return running;
}

uint8_t TQZ_LibraryApi::StopRpcServer()
{
    return QZ_StopRpcServer();
}
uint8_t TQZ_LibraryApi::StartTcpServer(uint16_t& port)
{
    return QZ_StartTcpServer(&port);
}
std::string TQZ_LibraryApi::TcpServerError()
{
    return Copy(QZ_GetTcpServerError());
}
uint8_t TQZ_LibraryApi::StopTcpServer()
{
    return QZ_StopTcpServer();
}
bool TQZ_LibraryApi::IsFileDevice()
{
    return QZ_IsFileDevice() != 0;
}
void TQZ_LibraryApi::TcpReportLog(const std::string& line, int kind)
{
    QZ_TcpReportLog(line.c_str(), kind);
}

TQZ_LibraryApi& TQZ_LibraryApi::Instance()
{
    // A function-local static, built once on the first call.
    static TQZ_LibraryApi api;
    return api;
}
