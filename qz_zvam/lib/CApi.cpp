// The 17 exported C functions. Everything else in the library is hidden.
// Texts handed back live in per-thread buffers of each function, so they stay
// valid until the next call of the same function on the same thread.

#include "qz_zvam.h"

#include "DebugLog.h"
#include "Library.h"

#include <string>

#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

using qzsim::TLibrary;

namespace {

const char* Keep(std::string& buffer, std::string text)
{
    buffer = std::move(text);
    return buffer.c_str();
}

constexpr char VersionText[] = "qz_zvam 1.0 (simulator, replay, network; line protocol 1)";

} // namespace

QZ_EXPORT int ZV_OpenPortBlockingIO(const char** text)
{
    thread_local std::string error;
    const std::string openString = text && *text ? *text : "";
    std::string why;
    const int result = TLibrary::Instance().Open(openString, why);
    if (result != 1 && text)
        *text = Keep(error, why);
    return result;
}

QZ_EXPORT int ZV_ClosePort(void)
{
    TLibrary::Instance().Close();
    return 1;
}

QZ_EXPORT int ZV_GetReport(const char** text)
{
    thread_local std::string report;
    char sep = '.';
    if (text && *text && (**text == ',' || **text == '.'))
        sep = **text;
    const int result = TLibrary::Instance().GetReport(sep, report);
    if (text)
        *text = result == qzsim::ResultIdle && report.empty() ? nullptr : report.c_str();
    return result;
}

QZ_EXPORT int ZV_SendCommand(const char** text)
{
    thread_local std::string error;
    std::string why;
    if (!text || !*text) {
        if (text)
            *text = Keep(error, "No command given");
        return 0;
    }
    const int result = TLibrary::Instance().SendEscapedCommand(*text, why);
    if (result != 1)
        *text = Keep(error, why);
    return result;
}

QZ_EXPORT int ZV_DebugFlags(int reportLog, int lowLevelLog)
{
    qzsim::TDebugLog::Instance().SetFlags(reportLog != 0, lowLevelLog != 0);
    return 1;
}

QZ_EXPORT int ZV_DebugLogLimit(int limitMiB, int keepOld)
{
    qzsim::TDebugLog::Instance().SetLimit(limitMiB, keepOld != 0);
    return 1;
}

QZ_EXPORT const char* QZ_Debug(int on)
{
    thread_local std::string result;
    return Keep(result, qzsim::TDebugLog::Instance().Enable(on != 0));
}

QZ_EXPORT const char* QZ_GetDLLVersion(void)
{
    return VersionText;
}

QZ_EXPORT int QZ_EnumerateDevices(const char** list, int)
{
    thread_local std::string names;
    bool hasList = false;
    const int result = TLibrary::Instance().Enumerate(names, hasList);
    if (list)
        *list = result == 0 && hasList ? names.c_str() : nullptr;
    return result;
}

QZ_EXPORT const char* QZ_GetEnumerateDevicesErrorMsg(int)
{
    thread_local std::string text;
    return Keep(text, TLibrary::Instance().EnumerateError());
}

QZ_EXPORT uint8_t QZ_StartRpcServer(uint16_t* port, const char** errorText)
{
    thread_local std::string error;
    uint16_t wanted = port ? *port : 0;
    std::string why;
    const bool ok = TLibrary::Instance().StartRpcServer(wanted, why);
    if (ok && port)
        *port = wanted;
    if (!ok && errorText)
        *errorText = Keep(error, why);
    return ok ? 1 : 0;
}

QZ_EXPORT uint8_t QZ_StopRpcServer(void)
{
    return TLibrary::Instance().StopRpcServer() ? 1 : 0;
}

QZ_EXPORT uint8_t QZ_StartTcpServer(uint16_t* port)
{
    uint16_t wanted = port ? *port : 0;
    const bool ok = TLibrary::Instance().StartTcpServer(wanted);
    if (ok && port)
        *port = wanted;
    return ok ? 1 : 0;
}

QZ_EXPORT const char* QZ_GetTcpServerError(void)
{
    thread_local std::string text;
    return Keep(text, TLibrary::Instance().TcpServerError());
}

QZ_EXPORT uint8_t QZ_StopTcpServer(void)
{
    return TLibrary::Instance().StopTcpServer() ? 1 : 0;
}

QZ_EXPORT uint8_t QZ_IsFileDevice(void)
{
    return TLibrary::Instance().IsFileDevice() ? 1 : 0;
}

QZ_EXPORT int QZ_TcpReportLog(const char* line, int kind)
{
    if (!line)
        return 0;
    TLibrary::Instance().TcpReportLog(line, kind);
    return 1;
}
