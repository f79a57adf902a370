#pragma once
// Writer of one measurement log file series: one time-stamped record per
// report, files named by date and the next free number, a new file after
// local midnight.

#include "base/CommonTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// The wall clock the samplers read; tests give their own.
using TZVM_Clock = std::function<std::chrono::system_clock::time_point()>;

class TZVM_DataSampler {
public:
    /// pattern: "[directory/]name.ext"; without a directory the program's own
    /// directory is used, without an extension ".txt". Opens nothing.
    TZVM_DataSampler(const std::string& pattern, char decimalSeparator, TZVM_Clock clock = {});
    ~TZVM_DataSampler();
    TZVM_DataSampler(const TZVM_DataSampler&) = delete;
    TZVM_DataSampler& operator=(const TZVM_DataSampler&) = delete;

    /// Opens a new file with today's date and the next free number.
    /// Throws std::runtime_error when it cannot be created.
    void Open();
    /// Opens (creates, empties) exactly that file. Throws on failure.
    void OpenFile(const std::string& path);
    /// One record: CR LF, time stamp, marker, digital inputs, columns.
    /// Does nothing while the series is not open. Never throws for the
    /// file: a failure (also of the new day's file) goes to OnError once.
    void WriteRecord(std::string_view marker, std::string_view fdiText, std::string_view columns);
    /// The same with the report's own time stamp, so that every receiver of
    /// one report writes the same time.
    void WriteRecord(std::chrono::system_clock::time_point when, std::string_view marker,
                     std::string_view fdiText, std::string_view columns);
    /// CR LF and the text, no time stamp. Does nothing while not open.
    void WriteLine(std::string_view text);
    /// Closes the file (debug log line "DataSampler.Close: " + file name).
    void Close();
    /// Writes the records held back (see SetHoldTime) now.
    void Flush();
    /// Writes them only when the hold time has passed since the last write,
    /// for a caller that looks in now and then while records may have stopped.
    void FlushStale();
    /// Records that come within this time of the last write to the file are
    /// held back and written together with a later one (or by Flush, Close,
    /// or the new day's switch): at a 1 ms gate that is one write for many
    /// records instead of one each. Zero (the default) writes every record
    /// at once.
    void SetHoldTime(std::chrono::milliseconds holdTime) { holdTime_ = holdTime; }
    /// Held records are written at once when they come to this many bytes.
    static constexpr size_t HoldBytes = 64 * 1024;

    /// The series is open: from a successful Open until Close, also while
    /// the new day's file cannot be created and its records are held.
    bool IsOpen() const { return active_; }
    /// Full path of the file open now (or last opened or tried).
    const std::string& FileName() const { return fileName_; }
    const std::string& Directory() const { return directory_; }

    /// Receives a message when a write fails (once per failure run) and when
    /// records had to be dropped; raised on the writing thread.
    TQZ_OnText OnError;
    /// Bytes kept while the file refuses writes; beyond, records are dropped
    /// (and counted).
    static constexpr size_t MaxBacklog = 4 * 1024 * 1024;
    /// Records not written yet: held back, or because writing failed.
    size_t BacklogBytes() const { return held_.size(); }

    /// How often a new day's file that could not be created is tried again.
    static constexpr std::chrono::seconds RetryInterval{1};

private:
    std::string MakeFreeFileName() const;
    void CreateFile(const std::string& path);
    void CloseFile();
    void NewDayCheck(std::chrono::system_clock::time_point now);
    void StartNewFile(std::chrono::system_clock::time_point now);
    void Write(std::string_view bytes, std::chrono::system_clock::time_point now);
    void Hold(std::string_view bytes);
    void WriteHeld(std::chrono::system_clock::time_point now);
    /// Cuts a record torn by a failed write off the file; the bytes of held_
    /// that are in the file now.
    size_t CutToWholeRecords(size_t written);
    bool FileGone() const;
    void LoseFile(std::chrono::system_clock::time_point now);
    bool HoldTimeOver(std::chrono::system_clock::time_point now) const;
    std::chrono::system_clock::time_point Now() const;

    std::string directory_;
    std::string baseName_;
    std::string extension_;
    std::string fileName_;
    int fd_ = -1;
    int64_t openDay_ = 0; // local day number (days since the epoch) of the open time
    char decimalSeparator_;
    TZVM_Clock clock_;
    std::string record_; // reused record buffer
    std::string held_;   // bytes not in the file yet
    std::chrono::milliseconds holdTime_{0};
    std::chrono::system_clock::time_point lastWrite_ = std::chrono::system_clock::time_point::min();
    bool failing_ = false;
    uint64_t droppedRecords_ = 0;
    bool active_ = false;      // open, with or without a file just now
    bool fileMissing_ = false; // the new day's (or a deleted file's next) file could not be created yet
    bool goneTold_ = false;    // the loss of the file was told (once per series)
    std::chrono::system_clock::time_point nextRetry_{};
};

/// Time stamp + marker + digital inputs + columns, without line break, with
/// the module-wide decimal separator and the current local time.
std::string FormatRecordLine(std::string_view marker, std::string_view fdiText, std::string_view columns);
/// The same at a given time, appended to out (which is cleared first).
void FormatRecordLineTo(std::string& out, std::chrono::system_clock::time_point when, std::string_view marker,
                        std::string_view fdiText, std::string_view columns);
/// Appends "YYMMDD HHNNSS" + sep + "ZZZ" + " " (local time) to out.
void AppendTimeStamp(std::string& out, std::chrono::system_clock::time_point when, char sep);

/// Module-wide decimal separator of FormatRecordLine (initially ",").
void SetDataSamplerDecimalSeparator(char sep);
char DataSamplerDecimalSeparator();
