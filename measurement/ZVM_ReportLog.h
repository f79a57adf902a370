#pragma once
// The counter library's TCP report log as a receiver of report records: each
// record's three column texts go out as lines in the log files' layout (time
// stamp, marker, digital inputs, columns), with the record's own time stamp.

#include "measurement/ZVM_ReportSink.h"

#include <functional>
#include <mutex>
#include <string>

/// Receives each measurement line: kind 0 phase values, 1 frequencies,
/// 2 phase differences.
using TQZ_ReportLogSink = std::function<void(const std::string& line, int kind)>;

class TZVM_ReportLog final : public TZVM_ReportSink {
public:
    void ReportStored(const TZVM_ReportValues& report) override;
    /// Where the lines go (empty = nowhere); any thread.
    void SetSink(TQZ_ReportLogSink sink);

private:
    void Send(const TZVM_ReportValues& r, const std::string& columns, int kind);

    std::mutex mutex_;
    TQZ_ReportLogSink sink_;
    std::string line_; // reused line buffer
};
