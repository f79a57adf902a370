#pragma once
// The counter's measurement data object: turns each report's values into
// phases and frequencies, keeps the last 1002 reports for the graph, derives
// frequencies, conversions, averages, phase differences and the linear
// combination, builds the text table and writes the measurement log files.
//
// Threads: the report thread stores reports (ExtractData / ExtractRawData,
// AddFDIData, ReSync); the GUI thread reads texts and values and changes
// settings. Every public operation takes the data object's re-entrant lock,
// but for the steps of one report's values (AddValueString, AddRawData),
// which the extraction calls while it holds the lock for the whole report;
// hold TQZ_DataLock around several reads that must belong to one report.

#include "base/CounterLimits.h"
#include "measurement/QZ_DataManagement.h"
#include "measurement/SplitValue.h"
#include "measurement/ZVM_DataSampler.h"
#include "measurement/ZVM_DisplayTable.h"
#include "measurement/ZVM_GraphColumn.h"
#include "measurement/ZVM_LogWriters.h"
#include "measurement/ZVM_ReportLog.h"
#include "measurement/ZVM_ReportSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TZVM_DataManagement : public TQZ_DataManagement {
public:
    static constexpr int MaxKanal = MaxChannels;
    static constexpr int RingColumns = GraphColumns; ///< ring columns 0..1001
    static constexpr int LastColumn = RingColumns - 1;
    static constexpr int MaxFDICards = MaxCards;
    static constexpr double NomFrequNotTaken = 99999999.0;
    static constexpr int LogKinds = TZVM_LogWriters::Kinds; ///< 0 phase, 1 frequency, 2 phase difference
    /// Marker of the log record that applies a re-center: the phase
    /// differences restart from zero there.
    static constexpr std::string_view ReCenterMarker = "R";
    /// A phase step is one gate when it is within this many gates of the
    /// channel's last one-gate step; otherwise the gates in between were lost.
    static constexpr double StepTolerance = 0.25;

    TZVM_DataManagement();
    ~TZVM_DataManagement() override;

    // --- Report thread (called by the extraction and the report router) ---
    int32_t GetMaxKanal() override;
    void SetValueHeader(uint16_t aHeader) override;
    /// One value of the report being stored; the caller holds the lock.
    void AddValueString(std::string_view aValue, int32_t Kanal) override;
    /// One raw-data item of the report being stored; the caller holds the lock.
    void AddRawData(std::string_view aItem, int32_t Kanal) override;
    bool BeginReport(std::string_view aReport) override;
    bool EndReport(std::string_view aReport) override;
    bool AddFDIData(std::string_view aReport) override;
    void Clear() override;
    void ReSync(std::string_view aText) override;
    /// Hands the record of the report just stored to every receiver; the
    /// extraction calls it once the data object's lock is released.
    void DeliverReport() override;

    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

    // --- Settings from the main window (GUI thread) ---
    /// Marker text of the next log record ("1" after a seconds report).
    void SetMarker(const std::string& aText);
    /// Resting marker text; the main window sets "0".
    void SetMarkerDefault(const std::string& aText);
    /// 0 off, 1 "5MHz to 10MHz", 2 "10MHz to 5MHz"; from the next report on.
    void SetFrequConvMode(uint8_t mode);
    /// Overflow count shown in the table header.
    void SetLost(int32_t lost);
    /// Re-center at the next report.
    void ReCenter();
    /// Sets the multiplier of channel 1..24; other channels are ignored.
    void SetLinCombMult(int32_t kanal, double value);
    /// Where the report-log lines go (the program passes the counter
    /// library's TcpReportLog); empty = nowhere.
    void SetReportLogSink(TQZ_ReportLogSink sink);
    /// Adds a receiver of every accepted report after the log writers and
    /// the report log (not owned); it must outlive the data object or be
    /// removed first. Any thread.
    void AddReceiver(TZVM_ReportSink* sink);
    void RemoveReceiver(TZVM_ReportSink* sink);
    /// The one receiver besides the logs (nullptr = none): replaces what
    /// AddReceiver added.
    void SetReportSink(TZVM_ReportSink* sink);

    // --- Measurement log files ---
    /// Starts series kind (0 "_Phase.txt", 1 "_Frequ.txt", 2 "_PhDff.txt")
    /// in a new file. Throws when the file cannot be created.
    void StartLog(int kind);
    static constexpr std::chrono::milliseconds LogHoldTime = TZVM_LogWriters::HoldTime;
    void FlushLogs() override;
    void FlushStaleLogs() override;
    void StopLog(int kind);
    bool IsLogging(int kind);
    /// Full path of the series' file ("" when not logging).
    std::string LogFileName(int kind);
    /// Folder of new log files ("" = the program's folder); for tests and tools.
    void SetLogDirectory(const std::string& directory);
    /// Clock of new log writers (empty = system clock); for tests.
    void SetLogClock(TZVM_Clock clock);

    // --- Texts (GUI thread) ---
    /// Text table of the last report; "no data" before the first header.
    std::string GetDisplayText();
    /// The last report laid out four fields per line.
    std::string GetReportText();

    // --- Range-checked accessors (throw EQZ_Exception out of range) ---
    uint32_t FDI(int32_t karte, int32_t xkoord); ///< karte 1..4, xkoord 0..1001
    /// kanal 1..24: periods; NaN where that report's difference is unknown
    /// (frequency conversion on and nothing known yet about the channel).
    double PhaDiff(int32_t kanal, int32_t xkoord);
    double FrequConv(int32_t kanal, int32_t xkoord); ///< kanal 0..24: Hz after conversion
    double Nom_Frequ(int32_t kanal);                 ///< kanal 0..24: Hz
    double LinCombMult(int32_t kanal);               ///< kanal 1..24

    /// Moves GraphColumn to the next column to draw; false when none is pending.
    bool NextGraphColumn();
    /// Every column the graph has to draw, in one locked call: the current
    /// column unless it is lastDrawn (then the next pending one), then every
    /// pending one, each with channels 1..channels; nominal receives the
    /// nominal frequencies. GraphColumn ends on the last. False when nothing
    /// is to draw.
    bool TakeGraphColumns(int32_t lastDrawn, int32_t channels, std::vector<TZVM_GraphColumn>& out,
                          std::array<double, MaxKanal + 1>& nominal);
    int32_t GetGraphColumn();
    int32_t GetRingIndex();
    int32_t GetPendingCount();
    int32_t GetFDICount();

    // --- Per-report values of the current report (kanal checked like
    //     FrequConv: 0..24, or 1..24 where index 0 has no meaning) ---
    double GetFrequ(int32_t kanal);
    double GetAvgFrequ(int32_t kanal);
    int32_t GetLastT1(int32_t kanal);
    int64_t GetT1Wraps(int32_t kanal);
    std::string GetLineText(int32_t index); ///< 0 table header, 1..24 channel lines
    std::string GetFrequText(int32_t kanal);
    std::string GetPhaDiffText(int32_t kanal);
    std::string GetLinCombLine();
    std::string GetValueColumns();
    std::string GetFrequColumns();
    std::string GetPhaDiffColumns();
    std::string GetFDIText();
    std::string GetMarker();
    /// Verdict on the channel's value in the last report (kanal 1..24).
    TQZ_Continuity GetContinuity(int32_t kanal);
    /// The record of the last report (for tests and tools; the report
    /// thread must not be storing one meanwhile).
    const TZVM_ReportValues& LastRecord() const { return record_; }

    /// Receives the new FDICount when it changes (raised on the report thread).
    TQZ_OnInt OnFDICount;
    void FDICountChanged(int32_t aCount);

private:
    void PhaseProcedure(std::string_view S, int K);
    void FrequencyProcedure(std::string_view S, int K);
    void PhaseDifferenceProcedure(std::string_view S, int K);
    void FinishPhaseLine(int K, int D, bool sff);
    /// The channel had a value since the data object was cleared.
    bool HadValue(int K) const;
    /// The channel's verdict for this report from the gates since its last
    /// value; after this call the value counts as taken.
    TQZ_Continuity& TakeLine(int K);
    /// Checks a one-gate step against the channel's previous one-gate step
    /// (f in Hz as if the step spanned one gate); a broken line learns how
    /// many gates it spans when the step tells. True when f is a frequency.
    bool CheckPhaseStep(int K, double f, TQZ_Continuity& line);

    /// How the current report's phase of a channel was converted.
    enum class TConversion : uint8_t {
        None,    ///< conversion off, or the input needs none
        Doubled, ///< "5MHz to 10MHz" on a 5 MHz input
        Halved,  ///< "10MHz to 5MHz" on a 10 MHz input
        Unknown, ///< conversion on, but nothing known yet about the input
    };

    // Derived quantities.
    double FrequencyFromPhase(int K) const;
    /// measured: Frequ[K] was measured in this report (not suppressed, not
    /// a fallback), so it may decide the conversion and become known.
    void FrequencyConversion(int K, bool convertPhase, bool measured);
    bool RangeCheck(int K, double outOfRange);
    void NominalAndAverage(int K);
    void ReCenterNominal(int K);
    void LinearCombination(int K);
    /// False when the difference is unknown (see TConversion::Unknown).
    bool PhaseDifference(int K, TSplitValue& X);
    double RelativeOffset(double value, double nominal) const;
    void CompleteLinCombNominal();
    void LogNomFrequ(int K);
    void NotifyReportSink();

    // Texts.
    /// Lays aReport out four fields per line into ReportText.
    void BuildReportText(std::string_view aReport);
    /// Value text of a phase in its 26-character column (fewer decimals, or
    /// the marker, when the value is too wide for D of them).
    void PhaseText(std::string& out, const TSplitValue& V, int D) const;
    /// The column of a phase that is not known: dashes around the separator.
    void PhaseMarker(std::string& out, int D) const;
    void JoinColumns(std::string& out, const std::array<std::string, MaxKanal + 1>& texts) const;
    void FinishRecord();

    /// Inline: every value of every report passes it.
    static void CheckRange(const char* prefix, int32_t value, int32_t low, int32_t high)
    {
        if (value < low || value > high)
            OutOfRange(prefix, value, low, high);
    }
    [[noreturn]] static void OutOfRange(const char* prefix, int32_t value, int32_t low, int32_t high);

    std::recursive_mutex lock_;

    std::array<TSplitValue, MaxKanal + 1> CurValue{};
    std::array<TSplitValue, MaxKanal + 1> PrevValue{};
    std::array<TSplitValue, MaxKanal + 1> ConvValue{};
    // Each channel's own phase at the last re-center: the phase differences
    // count from there, converted like the phases themselves.
    std::array<TSplitValue, MaxKanal + 1> PhaseRef{};
    // Channel 1's converted advance since its reference in this report.
    TSplitValue advance1_{};
    std::array<std::array<double, RingColumns>, MaxKanal + 1> PhaDiffRing{};
    std::array<double, MaxKanal + 1> Frequ{};
    std::array<std::array<double, RingColumns>, MaxKanal + 1> FrequConvRing{};
    std::array<double, MaxKanal + 1> Nom_Frequ_{};
    std::array<double, MaxKanal + 1> AvgFrequ{};
    std::array<int32_t, MaxKanal + 1> LastT1{};
    std::array<int64_t, MaxKanal + 1> T1Wraps{};
    std::array<double, MaxKanal + 1> LinCombMult_{};
    std::array<std::array<uint32_t, RingColumns>, MaxFDICards + 1> FDIRing{};
    int32_t FDICount = 0;
    uint8_t FrequConvMode = 0;
    bool ReCenterRequest = false;
    std::string Marker;
    std::string MarkerDefault;
    std::string FDIText;
    int32_t Lost = 0;
    TZVM_DisplayTable table_;
    std::string ReportText;
    std::string Report;    // the last report, laid out as ReportText when asked
    std::string NewReport; // the report being stored
    bool reportTextStale_ = false;
    int32_t RingIndex = 0;
    int32_t PendingCount = 0;
    int32_t GraphColumn = 0;
    int32_t LastKanal = 0;
    std::array<std::string, MaxKanal + 1> ValueText;
    std::array<std::string, MaxKanal + 1> FrequText;
    std::array<std::string, MaxKanal + 1> PhaDiffText;

    // Last valid input frequency of each channel (0: none yet); decides the
    // 5/10 MHz conversion of reports whose own frequency is suppressed.
    std::array<double, MaxKanal + 1> KnownFrequ{};
    std::array<TConversion, MaxKanal + 1> Conversion{};
    // Continuity per channel: gates since its last value (-1 unknown) and
    // what broke the line since (None while it is unbroken).
    std::array<int64_t, MaxKanal + 1> sinceLast_{};
    std::array<TQZ_Break, MaxKanal + 1> lineBreak_{};
    // The last one-gate step of each channel as a frequency (0: none since a
    // phase-step break); the next step is checked against it.
    std::array<double, MaxKanal + 1> stepFrequ_{};

    bool headerApplied_ = false; // a report header was applied since creation
    TZVM_ReportValues record_;   // the record of the report being stored or last stored
    TZVM_LogWriters logs_;
    TZVM_ReportLog reportLog_;
    std::mutex receiversMutex_; // the receivers list; held while a record is handed out
    std::vector<TZVM_ReportSink*> receivers_;
    bool recordReady_ = false; // record_ holds a report not yet handed out
    TZVM_Clock logClock_;
};
