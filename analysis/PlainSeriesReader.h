#pragma once
// Reads plain series files: phase (time error in seconds) or, with
// Frequency, fractional frequency; one value per line, or two columns of time
// tag (seconds) and value separated by blanks, tabs, commas or semicolons.
// "#" starts a comment; "nan" is a missing point. With time tags a step of
// more than 1.5 tau0 leaves the points in between missing. Numbers are read
// with std::from_chars straight from the mapped file: "." is the decimal
// separator whatever the locale.

#include "analysis/SeriesData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TPlainSeriesReader {
public:
    /// Time tags must come a whole number of spacings apart, within this
    /// many spacings; anything between is refused as no time.
    static constexpr double TagStepTolerance = 0.25;

    struct TOptions {
        bool Frequency = false;
        /// Spacing in seconds; 0 takes it from the time tags, or 1 s without.
        double Tau0 = 0.0;
        /// Largest series built (missing points included).
        int64_t MaxPoints = 1'000'000'000;
    };

    explicit TPlainSeriesReader(const TOptions& options);

    /// Adds one file's values; files join in the order added. Throws
    /// EStabilityInput naming the file, line and text of a line that does not parse.
    /// When given, done gets the stretches of text read so far (from two
    /// threads on a large file), which the caller may let go of: only the
    /// numbers are kept.
    void Add(std::string_view text, const std::string& name, const TReadProgress& progress = {},
             const std::function<void(std::string_view)>& done = {});

    /// The series read. Throws EStabilityInput.
    TSeriesData Finish();

private:
    TOptions options_;
    int columns_ = 0; // 1 or 2, fixed by the first value line
    std::vector<double> values_;
    std::vector<double> tags_;
    std::vector<uint32_t> tagLines_; // where each tag is, to name a bad step
    std::vector<uint16_t> tagFiles_;
    std::vector<std::string> files_;
    double commentTau0_ = 0.0; // "tau0 X s" in the first file's leading comments
};
