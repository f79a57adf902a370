// Temporary: replaced by the simulator implementation.
#include "qz_zvam.h"
// Exports each entry point with C linkage and default visibility, so the names stay unmangled and
// visible from the shared library.
#define QZ_EXPORT extern "C" __attribute__((visibility("default")))
// Hands back the text "not implemented" through text when that pointer is given, and returns 0.
QZ_EXPORT int ZV_OpenPortBlockingIO(const char** text) { static const char* e = "not implemented"; if (text) *text = e; return 0; }
QZ_EXPORT int ZV_ClosePort(void) { return 0; }
// Sets the text to null when text is given and returns 2 without any report.
QZ_EXPORT int ZV_GetReport(const char** text) { if (text) *text = nullptr; return 2; }
QZ_EXPORT int ZV_SendCommand(const char** text) { return 0; }
QZ_EXPORT int ZV_DebugFlags(int, int) { return 0; }
QZ_EXPORT int ZV_DebugLogLimit(int, int) { return 0; }
QZ_EXPORT const char* QZ_Debug(int) { return ""; }
QZ_EXPORT const char* QZ_GetDLLVersion(void) { return "0"; }
QZ_EXPORT int QZ_EnumerateDevices(const char** list, int) { if (list) *list = "ZVM-SIM-1"; return 0; }
QZ_EXPORT const char* QZ_GetEnumerateDevicesErrorMsg(int) { return ""; }
QZ_EXPORT uint8_t QZ_StartRpcServer(uint16_t*, const char**) { return 0; }
QZ_EXPORT uint8_t QZ_StopRpcServer(void) { return 0; }
QZ_EXPORT uint8_t QZ_StartTcpServer(uint16_t*) { return 0; }
QZ_EXPORT const char* QZ_GetTcpServerError(void) { return ""; }
QZ_EXPORT uint8_t QZ_StopTcpServer(void) { return 0; }
QZ_EXPORT uint8_t QZ_IsFileDevice(void) { return 0; }
QZ_EXPORT int QZ_TcpReportLog(const char*, int) { return 0; }
