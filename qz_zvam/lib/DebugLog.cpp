#include "DebugLog.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <sys/syscall.h>

namespace qzsim {

TDebugLog& TDebugLog::Instance()
{
    static TDebugLog log;
    return log;
}

std::string TDebugLog::Enable(bool on)
{
    std::lock_guard lock(mutex_);
    if (!on) {
        on_ = false;
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
        return "";
    }
    if (file_)
        return "";
    const char* env = std::getenv("ZVAM_DEBUG_FILE");
    path_ = env && *env ? env : "qz_zvam_debug.txt";
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_)
        return "Cannot open the library's debug file " + path_ + ": " + std::strerror(errno);
    on_ = true;
    return "";
}

void TDebugLog::SetFlags(bool reports, bool lowLevel)
{
    reports_ = reports;
    lowLevel_ = lowLevel;
}

void TDebugLog::SetLimit(int limitMiB, bool keepOld)
{
    std::lock_guard lock(mutex_);
    limitBytes_ = limitMiB > 0 && limitMiB < 2048 ? static_cast<long>(limitMiB) << 20 : 0;
    keepOld_ = keepOld;
}

void TDebugLog::Write(std::string_view text)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld] ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms),
                  static_cast<long>(::syscall(SYS_gettid)));

    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    std::fputs(stamp, file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    if (limitBytes_ > 0 && std::ftell(file_) >= limitBytes_) {
        std::fclose(file_);
        if (keepOld_)
            std::rename(path_.c_str(), (path_ + ".old").c_str());
        file_ = std::fopen(path_.c_str(), keepOld_ ? "a" : "w");
        if (!file_)
            on_ = false;
    }
}

} // namespace qzsim
