#pragma once
// Continuity of the measurement: whether a channel's value follows its
// previous one by exactly one gate, and if not, why. The data object decides
// it once per report and channel; every receiver of the report (frequency,
// averages, texts, logs, graph, live analysis) reads that one verdict instead
// of keeping its own idea of lost data.

#include <cstdint>
#include <string_view>

/// Why a value does not follow its predecessor by one gate.
enum class TQZ_Break : uint8_t {
    None,           ///< continuous: one gate after the previous value
    FirstReport,    ///< nothing came before (start, or the data were cleared)
    ClearBuffer,    ///< someone cleared the counter's buffer (this program, another client)
    Overflow,       ///< the counter flagged lost reports (overflow bit)
    OverflowRunEnd, ///< the first report after an overflow run: reports may have been lost before it
    ModeChange,     ///< the report mode changed
    GateChange,     ///< the gate interval changed
    ChannelCount,   ///< the channel was absent from the reports in between
    ReSync,         ///< the counter re-synchronised after lost data
    Reconnect,      ///< a new connection was opened
    ReplayWrap,     ///< a looping replay started its file again
    PhaseStep,      ///< the phase step does not fit one gate at the channel's frequency
    Suppressed,     ///< the counter asked to suppress the next frequency ($7022)
    TransferError,  ///< a report was malformed and dropped
};

/// Short English text of a cause, for the debug log and the windows.
std::string_view BreakText(TQZ_Break cause);

/// The cause a $7022 report's text names: its payload after the header says
/// why the counter (or the library standing in for it) dropped data; an empty
/// or unknown payload is a plain suppression.
TQZ_Break BreakOfSuppressReport(std::string_view payload);

/// Payload texts of the $7022 reports our counter library sends.
inline constexpr std::string_view SuppressClearBufferText = "clear buffer";
inline constexpr std::string_view SuppressReplayWrapText = "replay wrap";

/// The verdict on one channel's value in one report.
struct TQZ_Continuity {
    /// Gates since the channel's previous value: 1 for a continuous value,
    /// k > 1 when that many gates passed (known from the reports or from the
    /// phase step), 0 when unknown.
    int64_t Gates = 1;
    /// TQZ_Break::None exactly when Gates == 1 and nothing else broke the line.
    TQZ_Break Cause = TQZ_Break::None;

    bool Continuous() const { return Cause == TQZ_Break::None; }
};
