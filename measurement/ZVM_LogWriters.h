#pragma once
// The measurement log files as a receiver of report records: up to three
// series (phase, frequency, phase difference), each a TZVM_DataSampler. The
// report thread writes the records outside the data object's lock; the GUI
// thread starts and stops series. The writers' own mutex keeps the two apart,
// so a slow disk never holds up the data object or the display.

#include "measurement/ZVM_DataSampler.h"
#include "measurement/ZVM_ReportSink.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class TZVM_LogWriters final : public TZVM_ReportSink {
public:
    static constexpr int Kinds = 3; ///< 0 phase, 1 frequency, 2 phase difference
    /// Records that follow the last write to a log within this time wait
    /// for a later one: at short gates each file gets about ten writes a
    /// second rather than one per report.
    static constexpr std::chrono::milliseconds HoldTime{100};

    TZVM_LogWriters();
    ~TZVM_LogWriters() override;

    void ReportStored(const TZVM_ReportValues& report) override;
    void FreeLine(const std::string& line, bool frequencySuppressed) override;
    void Idle(bool final) override;

    /// Starts series kind (0 "_Phase.txt", 1 "_Frequ.txt", 2 "_PhDff.txt") in
    /// a new file. Throws when the file cannot be created.
    void Start(int kind, char decimalSeparator);
    void Stop(int kind);
    bool IsLogging(int kind);
    /// Full path of the series' file ("" when not logging).
    std::string FileName(int kind);
    /// Writes every held record now (end of acquisition, closing).
    void Flush();
    /// Writes the records held for the hold time (the report thread looks in
    /// while reports have stopped coming).
    void FlushStale();
    /// Folder of new log files ("" = the program's folder).
    void SetDirectory(const std::string& directory);
    /// Clock of new log writers (empty = system clock); for tests.
    void SetClock(TZVM_Clock clock);
    /// Receives every error of the writers (writing thread).
    TQZ_OnText OnError;

    /// Throws EQZ_Exception unless kind is 0..2.
    static void CheckKind(int kind);

private:
    std::mutex mutex_;
    std::array<std::unique_ptr<TZVM_DataSampler>, Kinds> samplers_;
    // A series whose write raised: told once until it writes again.
    std::array<bool, Kinds> fault_{};
    std::string directory_;
    TZVM_Clock clock_;
};
