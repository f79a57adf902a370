#include "diagnostics/LogUnit.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/CommonTypes.h"

namespace {

// Module-wide settings, shared by every logger and changed only through
// SetLogParams (GUI thread).
std::atomic<TLogType> g_logType{TLogType::logUnlimited};
std::atomic<uint32_t> g_sizeLimit{0};
std::atomic<bool> g_settingsChanged{false};

// Format statistics, reset at every open; updated under the logger's lock.
int64_t g_formatTimeUs = 0;
int64_t g_formatCount = 0;

constexpr char kStars[] = "*********************************************************"; // 57
static_assert(sizeof kStars - 1 == 57);

int64_t MicroClock()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

struct LocalNow {
    std::tm tm{};
    int ms = 0;
};

LocalNow Now()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    LocalNow n;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &n.tm);
    n.ms = static_cast<int>(tv.tv_usec / 1000);
    return n;
}

void Put2(char* p, int v)
{
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

std::string DateTimeText()
{
    const LocalNow n = Now();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &n.tm);
    return buf;
}

std::string FileStamp()
{
    const LocalNow n = Now();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &n.tm);
    return buf;
}

bool FileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

bool CreateEmpty(const std::string& name)
{
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

void SetLogParams(TLogType type, uint32_t sizeLimit)
{
    if (type == TLogType::logUnlimited)
        sizeLimit = 0;
    else if (sizeLimit == 0)
        sizeLimit = DefaultLogSizeLimit;
    if (type != g_logType.load() || sizeLimit != g_sizeLimit.load())
        g_settingsChanged = true;
    g_logType = type;
    g_sizeLimit = sizeLimit;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

TLogType CurrentLogType()
{
    return g_logType;
}
uint32_t CurrentLogSizeLimit()
{
    return g_sizeLimit;
}
bool LogSettingsChanged()
{
    return g_settingsChanged;
}

std::string LogTypeText(TLogType type)
{
    switch (type) {
    case TLogType::logUnlimited:
        return "logUnlimited";
    case TLogType::logOverwrite:
        return "logOverwrite";
    case TLogType::logCreateNew:
        return "logCreateNew";
    }
    return IntToStr(static_cast<int>(type));
}

TLogger::TLogger() = default;

TLogger::~TLogger()
{
    Log("TLogger.Destroy");
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Close();
}

std::string TLogger::FileName() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return fileName_;
}

std::string TLogger::BaseName() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return baseName_;
}

std::string TLogger::ErrorText() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return errorText_;
}

bool TLogger::IsOpen() const
{
    return open_.load(std::memory_order_acquire);
}

void TLogger::SetWriteErrorHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard<std::mutex> guard(handlerLock_);
    writeErrorHandler_ = std::move(handler);
}

void TLogger::TellWriteError()
{
    if (!errorPending_.load(std::memory_order_acquire))
        return;
    std::string message;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        message.swap(pendingWriteError_);
        errorPending_ = false;
    }
    if (message.empty())
        return;
    std::lock_guard<std::mutex> guard(handlerLock_);
    if (writeErrorHandler_)
        writeErrorHandler_(message);
}

void TLogger::SetFileName(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        SetFileNameLocked(name);
    }
    TellWriteError();
}

void TLogger::SetFileNameLocked(const std::string& name)
{
    if (name == baseName_ && !g_settingsChanged)
        return;
    Close();
    baseName_ = name;
    if (Open())
        g_settingsChanged = false;
}

std::string TLogger::BuildFileName() const
{
    if (g_logType != TLogType::logCreateNew)
        return baseName_;
    const std::string stem = ChangeFileExt(baseName_, "");
    const std::string ext = baseName_.substr(stem.size());
    const std::string stamped = stem + "_" + FileStamp();
    // Two files opened within the same second would get the same name and the
    // second open would wipe the first: number the later ones instead.
    std::string candidate = stamped + ext;
    for (int n = 1; FileExists(candidate) && n < 10000; ++n)
        candidate = stamped + "_" + IntToStr(n) + ext;
    return candidate;
}

bool TLogger::Open()
{
    errorText_.clear();
    if (baseName_.empty())
        return true;
    fileName_ = nextFileName_.empty() ? BuildFileName() : std::exchange(nextFileName_, std::string());
    auto fail = [this] {
        errorText_ = "Logfile not created: " + fileName_;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        open_ = false;
        fileName_.clear();
        baseName_.clear();
        return false;
    };
    if (!FileExists(fileName_)) {
        // Probe that the file can be created and removed again.
        if (!CreateEmpty(fileName_) || ::unlink(fileName_.c_str()) != 0)
            return fail();
        if (!CreateEmpty(fileName_))
            return fail();
    }
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0)
        return fail();
    // Other writers are denied while the log holds the file.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return fail();
    open_ = true;
    toldThisFile_ = false;
    g_formatTimeUs = 0;
    g_formatCount = 0;
    RawWrite(FormatLine(DateTimeText() + " Log file opened: " + fileName_, true));
    RawWrite(FormatLine("SizeLimit=" + IntToStr(g_sizeLimit) + ", Type=" + LogTypeText(g_logType), true));
    if (fd_ < 0) // a write error while opening
        return fail();
    return true;
}

void TLogger::Close()
{
    if (fd_ < 0) {
        open_ = rollingOver_;
        return;
    }
    Resume();
    const std::string closed = "Log file closed, " + DateTimeText();
    if (g_logType == TLogType::logOverwrite) {
        lineComplete_ = false;
        std::string banner = "\r\n";
        banner += std::string(kStars) + "\r\n" + kStars + "\r\n";
        RawWrite(banner);
        RawWrite(FormatLine(closed, true));
        RawWrite(std::string(kStars) + "\r\n" + kStars + "\r\n");
    } else {
        RawWrite(FormatLine(closed, true));
    }
    const double totalMs = static_cast<double>(g_formatTimeUs) / 1000.0;
    const double avgMs = g_formatCount == 0 ? totalMs : totalMs / static_cast<double>(g_formatCount);
    const TFormatSettings fmt;
    RawWrite("Summe Formatlog=" + FloatToStr(totalMs, fmt) + " ms bei " + IntToStr(g_formatCount) +
             " Aufrufen -> " + FloatToStr(avgMs, fmt) + " ms im Durchschnitt");
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    suspended_ = false;
    torn_ = false;
    missedLines_ = 0;
    // During a rollover the log stays "open" for other threads: they wait for
    // the lock and write into the next file instead of dropping their line.
    open_ = rollingOver_;
    fileName_.clear();
}

std::string TLogger::FormatLine(std::string_view text, bool withCrLf)
{
    const int64_t t0 = MicroClock();
    std::string line(text.size() + 22 + (withCrLf ? 2 : 0), ' ');

    const LocalNow n = Now();
    const int64_t timeMs = ((n.tm.tm_hour * 60 + n.tm.tm_min) * 60 + n.tm.tm_sec) * 1000LL + n.ms;
    if (timeMs != lastTimeMs_) {
        char* p = line.data();
        Put2(p, n.tm.tm_hour);
        p[2] = ':';
        Put2(p + 3, n.tm.tm_min);
        p[5] = ':';
        Put2(p + 6, n.tm.tm_sec);
        p[8] = '.';
        p[9] = static_cast<char>('0' + n.ms / 100);
        Put2(p + 10, n.ms % 100);
    }
    lastTimeMs_ = timeMs;

    const uint32_t tid = CurrentThreadId();
    if (tid != lastThread_) {
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 8; ++i)
            line[13 + i] = digits[(tid >> (28 - 4 * i)) & 0xF];
    }
    lastThread_ = tid;

    std::memcpy(line.data() + 22, text.data(), text.size());
    if (withCrLf) {
        line[line.size() - 2] = '\r';
        line[line.size() - 1] = '\n';
    }
    lineComplete_ = withCrLf;
    g_formatTimeUs += MicroClock() - t0;
    ++g_formatCount;
    return line;
}

void TLogger::RawWrite(const std::string& bytes)
{
    if (fd_ < 0 || suspended_)
        return;
    off_t start = 0;
    const int err = WriteAll(bytes, start);
    if (err != 0) {
        Suspend(start, err);
        return;
    }
    if (lineComplete_)
        SizeCheck();
}

int TLogger::WriteAll(const std::string& bytes, off_t& start)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Where these bytes began: the file position less what got in.
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            start = end < 0 ? -1 : end - static_cast<off_t>(done);
            return n < 0 ? errno : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A write error (a full disk, a file-size limit) pauses the log: the file
// stays open, the lines are counted, and every later line tries again. The
// piece of the line that got in is cut off, so the file holds whole lines
// only; the user is told once per file, with the reason.
void TLogger::Suspend(off_t lineStart, int err)
{
    if (!suspended_) {
        suspended_ = true;
        missedSince_ = DateTimeText();
        missedReason_ = std::strerror(err);
        errorText_ = "Debug log " + fileName_ + " cannot be written: " + missedReason_ +
                     "; lines are missed until writing works again";
        // A disk that fills again and again (or a file-size limit that
        // lets a short line in now and then) is told once per file; the
        // log's own lines count every gap.
        if (pendingWriteError_.empty() && !toldThisFile_) {
            pendingWriteError_ = errorText_;
            errorPending_ = true;
            toldThisFile_ = true;
        }
    }
    ++missedLines_;
    CutBack(lineStart);
}

void TLogger::CutBack(off_t lineStart)
{
    torn_ = torn_ || lineStart < 0 || ::ftruncate(fd_, lineStart) != 0 ||
            ::lseek(fd_, lineStart, SEEK_SET) != lineStart;
    // The first line written again shows its time and thread in full.
    lastThread_ = 0;
    lastTimeMs_ = -1;
}

bool TLogger::Resume()
{
    if (!suspended_)
        return true;
    suspended_ = false;
    std::string line = torn_ ? "\r\n" : "";
    line += FormatLine("Debug log: " + IntToStr(static_cast<int64_t>(missedLines_)) + " lines missed since " +
                           missedSince_ + " (" + missedReason_ + ")",
                       true);
    off_t start = 0;
    if (WriteAll(line, start) != 0) {
        // Still failing: the same pause goes on, told already.
        suspended_ = true;
        CutBack(start);
        return false;
    }
    torn_ = false;
    missedLines_ = 0;
    errorText_.clear();
    return true;
}

void TLogger::SizeCheck()
{
    if (sizeCheckRunning_)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(sizeCheckRunning_);

    const TLogType type = g_logType;
    if (type == TLogType::logUnlimited || fd_ < 0)
        return;
    const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || static_cast<uint64_t>(pos) < g_sizeLimit)
        return;
    RawWrite(FormatLine("LogSizeLimit (" + IntToStr(g_sizeLimit) + ") reached " + DateTimeText(), true));
    if (fd_ < 0 || suspended_)
        return;
    if (type == TLogType::logOverwrite) {
        const off_t now = ::lseek(fd_, 0, SEEK_CUR);
        if (::ftruncate(fd_, now) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
            return;
        lastThread_ = 0;
        lastTimeMs_ = -1;
        RawWrite(FormatLine("Log file overwritten: " + fileName_ + ", " + DateTimeText(), true));
    } else {
        const std::string saved = baseName_;
        rollingOver_ = true;
        // The current file still exists, so within the same second the next
        // name is numbered past it. The open below takes exactly this name,
        // even when the clock has gone on to the next second meanwhile.
        nextFileName_ = BuildFileName();
        RawWrite(FormatLine("Continue in next Log file: " + nextFileName_, true));
        SetFileNameLocked("");
        SetFileNameLocked(saved);
        rollingOver_ = false;
        open_ = fd_ >= 0;
    }
}

void TLogger::WriteLine(std::string_view prefix, std::string_view text)
{
    if (!open_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (fd_ < 0)
        return;
    if (!Resume()) {
        ++missedLines_;
        return;
    }
    if (!firstLineWritten_)
        RawWrite("\r\n");
    if (prefix.empty()) {
        RawWrite(FormatLine(text, true));
    } else {
        std::string full;
        full.reserve(prefix.size() + text.size());
        full.append(prefix).append(text);
        RawWrite(FormatLine(full, true));
    }
    firstLineWritten_ = true;
}

void TLogger::Log(std::string_view text)
{
    WriteLine({}, text);
    TellWriteError();
}

void TLogger::LogError(std::string_view text)
{
    WriteLine("ERROR: ", text);
    TellWriteError();
}

TLogger Logger;

namespace {
// Runs before Logger is destroyed (objects of one unit die in reverse order).
struct LogUnitFinalization {
    ~LogUnitFinalization() { Logger.Log("LogUnit.finalization"); }
} g_finalization;
} // namespace
