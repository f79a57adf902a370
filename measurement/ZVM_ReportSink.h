#pragma once
// The record of one accepted measurement report and the receivers that take
// it. The data object makes the record once, under its lock, with one time
// stamp and one verdict on continuity per channel; after the lock is released
// the report thread hands it to every receiver in turn (the log writers, the
// TCP report log, the live analysis). A receiver reads the record only during
// its call, touches no widget and never calls back into the data object.

#include "base/CounterLimits.h"
#include "measurement/QZ_Continuity.h"
#include "measurement/SplitValue.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

/// What one accepted report holds, per channel 1..24.
struct TZVM_ReportValues {
    static constexpr int MaxKanal = MaxChannels;

    uint8_t Mode = 7;       ///< report mode 0..6
    int32_t IntervalMs = 1; ///< gate interval of the report
    int32_t Channels = 0;   ///< channels in the report (1..Channels filled)
    /// The one time stamp of the report: its log records, its TCP report-log
    /// lines and the live analysis all carry it.
    std::chrono::system_clock::time_point Time{};
    /// What broke the line of reports just before this one (None: it follows
    /// the previous report by one gate). Per channel see TChannel::Line. A
    /// record made by hand (tests, benchmarks) is continuous unless told.
    TQZ_Break Break = TQZ_Break::None;
    /// The report applied a re-center: the phase differences restart from
    /// zero here (a break of the differences, not of the phases).
    bool ReCentered = false;

    struct TChannel {
        /// Phase in periods (phase and raw-data modes): the counter's phase
        /// or the one derived from the raw items, before any conversion.
        TSplitValue Phase;
        /// Frequency in Hz: the gate's own in the frequency modes, the one
        /// from the phase step in the phase and raw-data modes.
        double Frequ = 0.0;
        /// Frequ is a measured value inside the valid range (not suppressed,
        /// not out of range, readable).
        bool FrequValid = false;
        /// Phase difference against channel 1 in periods (all modes but
        /// frequency; in the phase modes with re-center applied); NaN when
        /// unknown.
        double PhaDiff = 0.0;
        /// Nominal frequency in Hz; 0 while not yet taken.
        double NomFrequ = 0.0;
        /// How this value follows the channel's previous one.
        TQZ_Continuity Line;
    };
    std::array<TChannel, MaxKanal + 1> Ch{};

    // The texts of the report's log records, built once for every receiver.
    std::string Marker;         ///< marker column
    std::string FDIText;        ///< digital-input column
    std::string ValueColumns;   ///< phase log columns ("" in modes without phase)
    std::string FrequColumns;   ///< frequency log columns ("" when the report yields no frequency)
    std::string PhaDiffColumns; ///< phase-difference log columns
    /// Which log series take a record of this report.
    bool PhaseRecord = false;
    bool FrequRecord = false;
    bool PhaDiffRecord = false;
};

class TZVM_ReportSink {
public:
    virtual ~TZVM_ReportSink() = default;
    /// One accepted measurement report (report thread, data object not locked).
    virtual void ReportStored(const TZVM_ReportValues& report) = 0;
    /// The data object was cleared: what came before does not continue.
    /// Called on the thread that cleared it, with the data object locked.
    virtual void DataCleared() {}
    /// A free text line for the logs (re-sync), report thread, not locked.
    virtual void FreeLine(const std::string& line, bool frequencySuppressed) {}
    /// The report thread has time: reports have stopped coming for now, or
    /// (final) acquisition ends. A receiver does what it holds back.
    virtual void Idle(bool final) {}
};
