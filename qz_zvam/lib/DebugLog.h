#pragma once
// The library's own debug output: a text file (ZVAM_DEBUG_FILE, otherwise
// qz_zvam_debug.txt in the working folder) written while QZ_Debug(1) is on.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace qzsim {

class TDebugLog {
public:
    static TDebugLog& Instance();

    /// Opens (on) or closes (off) the file; returns an error text or "".
    std::string Enable(bool on);
    /// ZV_DebugFlags: also log every report, and the socket-level events.
    void SetFlags(bool reports, bool lowLevel);
    /// ZV_DebugLogLimit: at limitMiB the file starts again (keepOld: the old
    /// one is kept as <file>.old). 0 = no limit.
    void SetLimit(int limitMiB, bool keepOld);

    bool On() const { return on_.load(std::memory_order_relaxed); }
    bool ReportsOn() const { return On() && reports_.load(std::memory_order_relaxed); }
    bool LowLevelOn() const { return On() && lowLevel_.load(std::memory_order_relaxed); }

    void Write(std::string_view text);

private:
    TDebugLog() = default;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::atomic<bool> on_{false};
    std::atomic<bool> reports_{false};
    std::atomic<bool> lowLevel_{false};
    long limitBytes_ = 0;
    bool keepOld_ = false;
};

/// Writes a line when the debug output is on.
inline void DebugLine(std::string_view text)
{
    if (TDebugLog::Instance().On())
        TDebugLog::Instance().Write(text);
}

} // namespace qzsim
