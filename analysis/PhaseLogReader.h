#pragma once
// Reads one channel from the program's own measurement logs (phase,
// frequency or phase difference), one file or several consecutive ones, into
// an evenly spaced series with NaN for every missing point.
//
// Phase logs: the phase count decides how many gate intervals passed between
// two records, so lost reports become gaps exactly, whatever the time stamps
// say; the 12-digit field is unwrapped across its 1e12 wrap and across files;
// the time error keeps whole and fractional periods apart (TPhaseTimeError).
// Frequency and phase-difference logs: gaps from the time stamps
// (MissingFromTimeStamps), from a frequency that spans several intervals
// (reports lost before it) and, in frequency logs, from the re-sync line
// after which the program suppresses one frequency.
//
// Tau0 is --tau0 or found from the time stamps and snapped to the counter's
// gate intervals; the nominal frequency is --nominal or, as the program
// takes it, the first frequency of the channel.

#include "analysis/LogRecordLine.h"
#include "analysis/SeriesData.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPhaseLogReader {
public:
    struct TOptions {
        /// Channel 1..24; 0 takes the only channel of a one-channel log.
        int Channel = 0;
        /// Spacing in seconds; 0 finds it from the time stamps.
        double Tau0 = 0.0;
        /// Nominal frequency in Hz; 0 finds it as the program does.
        double Nominal = 0.0;
        /// Largest series built (missing points included), against runaway gaps.
        int64_t MaxPoints = 1'000'000'000;
    };

    explicit TPhaseLogReader(const TOptions& options);

    /// True when the text's first non-empty line is a record of the program's logs.
    static bool LooksLikeLog(std::string_view text);

    /// Adds one file's records; files join in the order added. Throws
    /// EStabilityInput naming the file and line of a line that does not parse.
    /// Done, when given, gets the stretches of Text read so far, which the
    /// caller may let go of: only the chosen channel's values are kept.
    void Add(std::string_view text, const std::string& name, const TReadProgress& progress = {},
             const std::function<void(std::string_view)>& done = {});

    /// The chosen channel's series. Throws EStabilityInput.
    TSeriesData Finish();

    /// Kind of the logs read (known after the first record).
    std::optional<TLogKind> Kind() const { return kind_; }

private:
    struct TRecord {
        int64_t StampMs;
        TSplitValue Value;
        uint32_t Line;
        uint16_t File;
        bool ReSyncBefore; // a free text line (re-sync) came before it
        bool ReCenter;     // the program restarted the phase differences here
    };

    void DecideKind(std::string_view line, const std::string& name);
    std::string Where(size_t record) const;
    double FindTau0FromStamps() const;
    TSeriesData FinishPhase();
    TSeriesData FinishFrequency();
    TSeriesData FinishPhaseDifference();
    void CheckPoints(int64_t count, size_t record) const;
    [[noreturn]] void GateChanged(size_t record, double intervals) const;

    TOptions options_;
    std::optional<TLogKind> kind_;
    std::vector<std::string> files_;
    std::vector<TRecord> records_;
    std::vector<std::string> notes_;
    int channels_ = 0;   // most channels seen in a record
    int64_t absent_ = 0; // records without the chosen channel
    bool reSyncPending_ = false;
};
