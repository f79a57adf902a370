#pragma once
// Report builders and a debug log capture for the measurement tests.

#include "diagnostics/LogUnit.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <ctime>
#include <initializer_list>
#include <string>

namespace meastest {

/// Measurement report: header + ";" + value per channel (values are 26 characters).
inline std::string Report(const std::string& header, std::initializer_list<std::string> values)
{
    std::string r = header;
    for (const auto& v : values)
        r += ";" + v;
    return r;
}

/// Raw-data report: header + ";;" + item per channel (items are 14 characters).
inline std::string RawReport(const std::string& header, std::initializer_list<std::string> items)
{
    std::string r = header;
    for (const auto& v : items)
        r += ";;" + v;
    return r;
}

using zvtest::LocalTime;

/// Opens the debug log in a temporary folder for the lifetime of the object.
class DebugLogCapture {
public:
    DebugLogCapture() : file_(dir_.File("debug.txt")) { Logger.SetFileName(file_); }
    ~DebugLogCapture() { Logger.SetFileName(""); }
    std::string Text() const { return zvtest::ReadFile(file_); }
    size_t Count(const std::string& needle) const
    {
        const std::string t = Text();
        size_t n = 0;
        for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1))
            ++n;
        return n;
    }

private:
    zvtest::TempDir dir_;
    std::string file_;
};

// The file size limit of the process makes writes fail with EFBIG without
// touching the disk; raising it again lets them succeed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { Lift(); }
    void Lift()
    {
        if (lifted_)
            return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        lifted_ = true;
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool lifted_ = false;
};

} // namespace meastest
