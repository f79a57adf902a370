#pragma once
// The command line of zvam_stability, parsed into one value that the tool and
// the tests share.

#include "analysis/SeriesPreparation.h"
#include "analysis/StabilityTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TStabilityOutput { Table, Json, Csv };

/// --from or --to given as a log's time stamp: "hhmmss" (the first such time
/// at or after the record's start) or "YYMMDD hhmmss".
struct TRangeStamp {
    std::string Text;
    /// The whole stamp (as TLogRecordLine::StampMs) when a date was given.
    std::optional<int64_t> StampMs;
    int64_t TimeOfDayMs = 0;
    /// "hhmmss" read as a point index, for a plain file, which has no stamps.
    int64_t AsIndex = 0;
};

struct TStabilityToolOptions {
    std::vector<TDeviation> Deviations{TDeviation::Oadev};
    TTauSelection Taus;
    double Cf = 0.683;
    /// Noise type fixed for every row; none to identify it per row.
    std::optional<int> Alpha;
    /// Range, outliers and removal applied to the record before the analysis.
    TPreparationOptions Preparation;
    /// --from and --to as time stamps; they replace Preparation's indices.
    std::optional<TRangeStamp> FromStamp;
    std::optional<TRangeStamp> ToStamp;
    /// Print the record's statistics before the tables (and in JSON and CSV).
    bool Stats = false;
    TStabilityOutput Output = TStabilityOutput::Table;
    /// Sigma-tau plot to write (.png or .svg); empty for none.
    std::string PlotFile;
    /// Plain files hold fractional frequency instead of phase.
    bool Frequency = false;
    /// Channel of a log, 1..24; 0 when not given.
    int Channel = 0;
    /// Nominal frequency in Hz; 0 when not given.
    double Nominal = 0.0;
    /// Spacing in seconds; 0 when not given.
    double Tau0 = 0.0;
    /// The sources of an N-cornered hat: channels of a log or columns of a
    /// plain file, 1-based; empty for the usual deviations of one series.
    std::vector<int> Hat;
    /// The phase-noise spectrum (S_x, S_y, S_phi, L(f)) instead of deviations.
    bool Psd = false;
    /// Carrier frequency in Hz for S_phi and L(f); 0 when not given.
    double Carrier = 0.0;
    /// Points per segment of the spectrum; 0 when not given.
    int64_t Segment = 0;
    bool Help = false;
    std::vector<std::string> Files;
};

/// Parses the arguments after the program name. Throws EStabilityInput
/// with the problem (an unknown option, a value out of range, no file).
TStabilityToolOptions ParseStabilityToolOptions(const std::vector<std::string_view>& args);

/// The --help text.
std::string_view StabilityToolUsage();
