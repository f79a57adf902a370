#pragma once
// What a reader hands on: one evenly spaced series, phase (time error in
// seconds) or fractional frequency, with NaN for every missing point.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TSeriesData {
    /// Time error x in seconds, or fractional frequency y when Frequency is set.
    std::vector<double> Values;
    bool Frequency = false;
    /// Spacing of the points in seconds.
    double Tau0 = 1.0;
    /// Runs of missing points (NaN) in Values.
    int64_t Gaps = 0;
    /// Nominal frequency in Hz the log's values were referred to (0 for plain files).
    double Nominal = 0.0;
    /// Time stamp of the first point (a log's, as TLogRecordLine::StampMs);
    /// none for plain files.
    std::optional<int64_t> FirstStampMs;
    /// How tau0 and the nominal frequency were found, for the report's notes.
    std::vector<std::string> Notes;
};

/// Reading progress: bytes done of the current file, its size, its name.
using TReadProgress = std::function<void(size_t done, size_t total, const std::string& name)>;

/// Number of runs of NaN in a series.
int64_t CountNanRuns(const std::vector<double>& values);

/// Drops the missing points before the first and after the last value: they
/// shorten the record and are no gap. Recounts Gaps.
void TrimMissingEnds(TSeriesData& series);
