// zvam_record: records the reports of any open string into a file that
// FILE:<path> replays. Goes through the library's C functions, so it records
// whatever libqz_zvam.so is loaded (ours, or the maker's).
//
//   zvam_record [-n count] [-t seconds] [-c hexcommand]... [-s sep] -o file "open string"

#include "qz_zvam.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int)
{
    stopRequested = 1;
}

// A whole argument as a number, "." the decimal point whatever the locale.
template <typename T>
bool ReadNumber(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && p == end;
}

int Usage()
{
    std::fputs(
        "usage: zvam_record [-n count] [-t seconds] [-c hexbytes]... [-s , | .] -o file \"open string\"\n"
        "  -n  stop after this many data reports (service reports such as seconds are\n"
        "      written as well but not counted)\n"
        "  -t  stop after this many seconds\n"
        "  -c  send a command first (hexadecimal bytes, e.g. A9 or 3F0C)\n"
        "  -s  decimal separator of the reports (default .)\n"
        "  Without -n and -t it records until Ctrl-C or the end of the data.\n",
        stderr);
    return 2;
}

bool HexToBytes(const char* hex, std::string& bytes)
{
    const size_t len = std::strlen(hex);
    if (len == 0 || len % 2 != 0)
        return false;
    for (size_t i = 0; i < len; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (*end != 0)
            return false;
        bytes.push_back(static_cast<char>(v));
    }
    return true;
}

/// A data report's header: four hex digits below 7000, the overflow bit aside.
bool IsDataReport(const char* report)
{
    const char* end = report + std::min<size_t>(4, std::strlen(report));
    unsigned header = 0;
    const auto [p, ec] = std::from_chars(report, end, header, 16);
    return ec == std::errc() && p == report + 4 && (header & 0x7FFFu) < 0x7000u;
}

/// The escaping of ZV_SendCommand: $00 -> $01 $01, $01 -> $01 $02.
std::string Escape(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (c == 0 || c == 1) {
            out.push_back(1);
            out.push_back(static_cast<char>(c + 1));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    long long count = -1;
    double seconds = -1;
    const char* output = nullptr;
    const char* openString = nullptr;
    std::string sep = ".";
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-n" && hasValue) {
            if (!ReadNumber(argv[++i], count) || count < 0) {
                std::fprintf(stderr,
                             "zvam_record: -n wants a whole number of data reports, 0 or more, not \"%s\"\n",
                             argv[i]);
                return 2;
            }
        } else if (arg == "-t" && hasValue) {
            if (!ReadNumber(argv[++i], seconds) || !(seconds >= 0))
                return Usage();
        } else if (arg == "-o" && hasValue)
            output = argv[++i];
        else if (arg == "-s" && hasValue)
            sep = argv[++i];
        else if (arg == "-c" && hasValue) {
            std::string bytes;
            if (!HexToBytes(argv[++i], bytes)) {
                std::fprintf(stderr, "zvam_record: bad command %s\n", argv[i]);
                return 2;
            }
            commands.push_back(Escape(bytes));
        } else if (arg == "-h" || arg == "--help")
            return Usage();
        else if (!openString && (arg.empty() || arg[0] != '-'))
            openString = argv[i];
        else
            return Usage();
    }
    if (!output || !openString || (sep != "." && sep != ","))
        return Usage();

    std::FILE* file = std::fopen(output, "w");
    if (!file) {
        std::fprintf(stderr, "zvam_record: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    const char* text = openString;
    if (ZV_OpenPortBlockingIO(&text) != 1) {
        std::fprintf(stderr, "zvam_record: cannot open \"%s\": %s\n", openString, text ? text : "");
        std::fclose(file);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    for (const std::string& cmd : commands) {
        const char* c = cmd.c_str();
        if (ZV_SendCommand(&c) != 1)
            std::fprintf(stderr, "zvam_record: command refused: %s\n", c ? c : "");
    }

    const auto start = std::chrono::steady_clock::now();
    long long recorded = 0;
    long long dataReports = 0; // -n counts these: a seconds report is no measurement
    int exitCode = 0;
    while (!stopRequested && (count < 0 || dataReports < count)) {
        if (seconds >= 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        const char* report = sep.c_str();
        const int result = ZV_GetReport(&report);
        if (result == 1 && report) {
            std::fputs(report, file);
            std::fputc('\n', file);
            ++recorded;
            if (IsDataReport(report))
                ++dataReports;
        } else if (result == 3 || result == 4 || result == 7 || result == 9) {
            std::fprintf(stderr, "zvam_record: result %d: %s\n", result, report ? report : "");
            exitCode = result == 7 ? 0 : 1;
            break;
        } else if (result == 0 && report) {
            std::fprintf(stderr, "zvam_record: %s\n", report);
        }
    }
    ZV_ClosePort();
    std::fclose(file);
    std::fprintf(stderr, "zvam_record: %lld reports (%lld data reports) written to %s\n", recorded,
                 dataReports, output);
    return exitCode;
}
