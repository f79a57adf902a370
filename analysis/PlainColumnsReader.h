#pragma once
// Reads plain files with one column per source, as the N-cornered hat takes
// them: each line holds the sources' phases (or fractional frequencies)
// against one common reference, separated by blanks, tabs, commas or
// semicolons. "#" starts a comment, "nan" is a missing point. There are no
// time tags: every line is one tau0 after the one before. Numbers are read
// with std::from_chars, so "." is the decimal separator whatever the locale.

#include "analysis/SeriesData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TPlainColumnsReader {
public:
    struct TOptions {
        /// The columns to take, 1-based, in the order wanted.
        std::vector<int> Columns;
        bool Frequency = false;
        /// Spacing in seconds; 0 takes 1 s.
        double Tau0 = 0.0;
        /// Longest series read.
        int64_t MaxPoints = 1'000'000'000;
    };

    explicit TPlainColumnsReader(const TOptions& options);

    /// Adds one file's lines; files join in the order added. Throws
    /// EStabilityInput naming the file, line and text of a line that does not
    /// parse, or that has fewer columns than asked for.
    /// Done, when given, gets the stretches of Text read so far, which the
    /// caller may let go of.
    void Add(std::string_view text, const std::string& name, const TReadProgress& progress = {},
             const std::function<void(std::string_view)>& done = {});

    /// One series per column asked for, in the order asked. Throws EStabilityInput.
    std::vector<TSeriesData> Finish();

private:
    TOptions options_;
    int width_ = 0; // columns of the first value line; every line must have as many
    std::vector<std::vector<double>> values_;
    std::vector<std::string> files_;
};
