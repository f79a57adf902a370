#pragma once
// The process-wide debug log: time-stamped lines from every thread, one
// size-limited text file with three rollover policies.

#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

/// Rollover policy of the debug log.
enum class TLogType : uint8_t {
    logUnlimited = 0, ///< no size limit
    logOverwrite = 1, ///< at the limit, wrap to the start of the same file
    logCreateNew = 2, ///< time-stamped names; at the limit, continue in a new file
};

/// Default size limit of the two limited policies (20 MiB).
inline constexpr uint32_t DefaultLogSizeLimit = 20971520;

/// Sets the module-wide rollover policy and size limit; takes effect at the
/// next SetFileName.
void SetLogParams(TLogType type, uint32_t sizeLimit);

/// The module-wide settings as they stand (for tests and diagnostics).
TLogType CurrentLogType();
uint32_t CurrentLogSizeLimit();
bool LogSettingsChanged();

/// Text form of a log type as the opening line prints it.
std::string LogTypeText(TLogType type);

/// A file-size limit (ulimit -f, a file system's largest file) makes a write
/// fail with EFBIG instead of killing the process with SIGXFSZ, so every
/// writer of the program handles it as it handles a full disk. Called first
/// thing at program start.
void IgnoreFileSizeSignal();

class TLogger {
public:
    TLogger();
    virtual ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    /// Opens, reopens or closes (empty name) the log file.
    void SetFileName(const std::string& name);
    /// Writes one information line; does nothing while the log is closed.
    void Log(std::string_view text);
    /// Writes one error line, "ERROR: " + text.
    void LogError(std::string_view text);

    /// Path of the file actually open (empty when closed).
    std::string FileName() const;
    /// Name last given to SetFileName (empty when closed).
    std::string BaseName() const;
    /// Reason why the last open failed or why a write closed the log, else empty.
    std::string ErrorText() const;
    bool IsOpen() const;

    /// Receives, once per file, the text of a write error that paused the
    /// log (file and reason); the log takes up writing with the first line
    /// that gets through again, preceded by a line that counts what it missed. Called on the writing thread,
    /// outside the log's lock; the handler may write to the log (the line is dropped while it is closed).
    /// Clearing it waits for a call in progress.
    void SetWriteErrorHandler(std::function<void(const std::string&)> handler);

private:
    void SetFileNameLocked(const std::string& name);
    bool Open();
    void Close();
    std::string BuildFileName() const;
    std::string FormatLine(std::string_view text, bool withCrLf);
    void RawWrite(const std::string& bytes);
    /// Writes all bytes at the file position; 0, or the error number with
    /// start set to where the bytes began (-1 when unknown).
    int WriteAll(const std::string& bytes, off_t& start);
    void Suspend(off_t lineStart, int err);
    /// Cuts what a failed write left of its line off the file.
    void CutBack(off_t lineStart);
    /// Ends a pause with the line of what was missed; false while writing still fails.
    bool Resume();
    void SizeCheck();
    void WriteLine(std::string_view prefix, std::string_view text);
    /// Hands a write error noted under the lock to the handler.
    void TellWriteError();

    bool lineComplete_ = false;
    bool sizeCheckRunning_ = false;
    bool rollingOver_ = false;
    int fd_ = -1; // the open log file, -1 while closed
    std::string baseName_;
    std::string fileName_;
    std::string nextFileName_; // announced by a rollover, opened by it
    uint32_t lastThread_ = 0;
    int64_t lastTimeMs_ = -1; // time of day in ms printed in the previous line
    bool firstLineWritten_ = false;
    mutable std::recursive_mutex lock_;
    std::string errorText_;
    bool suspended_ = false; // a write failed; lines are counted, not written
    bool torn_ = false;      // a failed line could not be cut off the file
    bool toldThisFile_ = false;
    uint64_t missedLines_ = 0;
    std::string missedSince_;
    std::string missedReason_;
    // Mirrors fd_ >= 0 for the cheap "is it open" test made before locking.
    std::atomic<bool> open_{false};
    std::string pendingWriteError_; // noted under lock_, told after it
    std::atomic<bool> errorPending_{false};
    std::mutex handlerLock_;
    std::function<void(const std::string&)> writeErrorHandler_;
};

/// The program-wide debug log.
extern TLogger Logger;
