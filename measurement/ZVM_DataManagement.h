#pragma once
// The counter's measurement data object: turns each report's values into
// phases and frequencies, keeps the last 1002 reports for the graph, derives
// frequencies, conversions, averages, phase differences and the linear
// combination, builds the text table and writes the measurement log files.
//
// Threads: the report thread stores reports (ExtractData / ExtractRawData,
// AddFDIData, ReSync); the GUI thread reads texts and values and changes
// settings. Every public operation takes the data object's re-entrant lock;
// hold TQZ_DataLock around several reads that must belong to one report.

#include "measurement/QZ_DataManagement.h"
#include "measurement/SplitValue.h"
#include "measurement/ZVM_DataSampler.h"
#include "measurement/ZVM_ReportSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

/// Receives each measurement line for the counter library's TCP report log:
/// kind 0 phase values, 1 frequencies, 2 phase differences.
using TQZ_ReportLogSink = std::function<void(const std::string& line, int kind)>;

class TZVM_DataManagement : public TQZ_DataManagement {
public:
    static constexpr int MaxKanal = 24;
    static constexpr int RingColumns = 1002; ///< ring columns 0..1001
    static constexpr int LastColumn = RingColumns - 1;
    static constexpr int MaxFDICards = 4;
    static constexpr double NomFrequNotTaken = 99999999.0;
    static constexpr int LogKinds = 3; ///< 0 phase, 1 frequency, 2 phase difference

    TZVM_DataManagement();
    ~TZVM_DataManagement() override;

    // --- Report thread (called by the extraction and the report router) ---
    int32_t GetMaxKanal() override;
    void SetValueHeader(uint16_t aHeader) override;
    void AddValueString(std::string_view aValue, int32_t Kanal) override;
    void AddRawData(std::string_view aItem, int32_t Kanal) override;
    bool BeginReport(std::string_view aReport) override;
    bool EndReport(std::string_view aReport) override;
    bool AddFDIData(std::string_view aReport) override;
    void Clear() override;
    void ReSync(std::string_view aText) override;
    void ReportsDiscarded() override;

    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

    // --- Settings from the main window (GUI thread) ---
    /// Marker text of the next log record ("1" after a seconds report).
    void SetMarker(const std::string& aText);
    /// Resting marker text; the main window sets "0".
    void SetMarkerDefault(const std::string& aText);
    /// 0 off, 1 "5MHz to 10MHz", 2 "10MHz to 5MHz"; from the next report on.
    void SetFrequConvMode(uint8_t mode);
    uint8_t GetFrequConvMode();
    /// Overflow count shown in the table header.
    void SetLost(int32_t lost);
    int32_t GetLost();
    /// Re-center at the next report.
    void ReCenter();
    /// Sets the multiplier of channel 1..24; other channels are ignored.
    void SetLinCombMult(int32_t kanal, double value);
    /// Where the report-log lines go (the program passes the counter
    /// library's TcpReportLog); empty = nowhere.
    void SetReportLogSink(TQZ_ReportLogSink sink);
    /// Receiver of every accepted report (the live stability; not owned,
    /// nullptr = none). It must outlive the data object or be unset first.
    void SetReportSink(TZVM_ReportSink* sink);

    // --- Measurement log files ---
    /// Starts series kind (0 "_Phase.txt", 1 "_Frequ.txt", 2 "_PhDff.txt")
    /// in a new file. Throws when the file cannot be created.
    void StartLog(int kind);
    /// Records that follow the last write to a log within this time wait
    /// for a later one: at short gates each file gets about ten writes a
    /// second rather than one per report.
    static constexpr std::chrono::milliseconds LogHoldTime{100};
    void FlushLogs() override;
    /// Writes the records the logs have held back for the hold time. The
    /// display timer calls it, so that records reach their files when no
    /// further report comes.
    void FlushStaleLogs();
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
    uint32_t FDI(int32_t karte, int32_t xkoord);       ///< karte 1..4, xkoord 0..1001
    /// kanal 1..24: periods; NaN where that report's difference is unknown
    /// (frequency conversion on and nothing known yet about the channel).
    double PhaDiff(int32_t kanal, int32_t xkoord);
    double FrequConv(int32_t kanal, int32_t xkoord);   ///< kanal 0..24: Hz after conversion
    double Nom_Frequ(int32_t kanal);                   ///< kanal 0..24: Hz
    double LinCombMult(int32_t kanal);                 ///< kanal 1..24

    /// Moves GraphColumn to the next column to draw; false when none is pending.
    bool NextGraphColumn();
    int32_t GetGraphColumn();
    int32_t GetRingIndex();
    int32_t GetPendingCount();
    int32_t GetFDICount();

    // --- Per-report values of the current report (kanal checked like
    //     FrequConv: 0..24, or 1..24 where index 0 has no meaning) ---
    double GetFrequ(int32_t kanal);
    double GetAvgFrequ(int32_t kanal);
    TSplitValue GetCurValue(int32_t kanal);
    TSplitValue GetConvValue(int32_t kanal);
    int32_t GetLastT1(int32_t kanal);
    int64_t GetT1Wraps(int32_t kanal);
    std::string GetLineText(int32_t index); ///< 0 table header, 1..24 channel lines
    std::string GetValueText(int32_t kanal);
    std::string GetFrequText(int32_t kanal);
    std::string GetPhaDiffText(int32_t kanal);
    std::string GetLinCombLine();
    std::string GetValueColumns();
    std::string GetFrequColumns();
    std::string GetPhaDiffColumns();
    std::string GetFDIText();
    std::string GetMarker();
    int32_t GetLastKanal();

    /// Receives the new FDICount when it changes (raised on the report thread).
    TQZ_OnInt OnFDICount;
    void FDICountChanged(int32_t aCount);

private:
    void PhaseProcedure(std::string_view S, int K);
    void FrequencyProcedure(std::string_view S, int K);
    void PhaseDifferenceProcedure(std::string_view S, int K);
    void FinishPhaseLine(int K, int D, bool sff);

    /// How the current report's phase of a channel was converted.
    enum class TConversion : uint8_t {
        None,    ///< conversion off, or the input needs none
        Doubled, ///< "5MHz to 10MHz" on a 5 MHz input
        Halved,  ///< "10MHz to 5MHz" on a 10 MHz input
        Unknown, ///< conversion on, but nothing known yet about the input
    };

    // Derived quantities.
    void FrequencyFromPhase(int K);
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
    void BuildReportText(std::string_view aReport);
    void BuildTableHeader(std::string& out) const;
    void AppendFrequencyColumn(std::string& out, double f, int D, bool dashed) const;
    void AppendFrequText(std::string& out, double f) const;
    /// Value text of a phase in its 26-character column (fewer decimals, or
    /// the marker, when the value is too wide for D of them).
    void PhaseText(std::string& out, const TSplitValue& V, int D) const;
    /// The column of a phase that is not known: dashes around the separator.
    void PhaseMarker(std::string& out, int D) const;
    void AppendRelativeOffset(std::string& out, double offset) const;
    void BuildLinCombLine(uint8_t mode);
    void JoinColumns(std::string& out, const std::array<std::string, MaxKanal + 1>& texts) const;
    void WriteLogs(bool phase, bool frequ, bool phaDiff);
    void SendReportLog(const std::string& columns, int kind);

    static void CheckRange(const char* prefix, int32_t value, int32_t low, int32_t high);

    std::recursive_mutex lock_;

    std::array<TSplitValue, MaxKanal + 1> CurValue{};
    std::array<TSplitValue, MaxKanal + 1> PrevValue{};
    std::array<TSplitValue, MaxKanal + 1> ConvValue{};
    std::array<TSplitValue, MaxKanal + 1> PhaseRef{};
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
    std::string DisplayText;
    std::array<std::string, MaxKanal + 1> LineText;
    std::string ReportText;
    std::string NewReportText;
    std::string LinCombLine;
    int32_t RingIndex = 0;
    int32_t PendingCount = 0;
    int32_t GraphColumn = 0;
    std::array<std::unique_ptr<TZVM_DataSampler>, LogKinds> Loggers;
    std::string ValueColumns;
    std::string FrequColumns;
    std::string PhaDiffColumns;
    int32_t LastKanal = 0;
    std::array<std::string, MaxKanal + 1> ValueText;
    std::array<std::string, MaxKanal + 1> FrequText;
    std::array<std::string, MaxKanal + 1> PhaDiffText;

    // Last valid input frequency of each channel (0: none yet); decides the
    // 5/10 MHz conversion of reports whose own frequency is suppressed.
    std::array<double, MaxKanal + 1> KnownFrequ{};
    std::array<TConversion, MaxKanal + 1> Conversion{};
    // A re-center met the channel while its difference was unknown: the
    // reference is taken from its next known difference instead.
    std::array<bool, MaxKanal + 1> PhaseRefPending{};
    // A log series whose write raised: told once until it writes again.
    std::array<bool, LogKinds> logFault_{};

    bool headerApplied_ = false;   // a report header was applied since creation
    std::string line_;             // reused channel-line buffer
    std::string recordLine_;       // reused report-log line buffer
    TQZ_ReportLogSink reportLogSink_;
    TZVM_ReportSink* reportSink_ = nullptr;
    TZVM_ReportValues sinkValues_;  // reused for every report
    bool lossPending_ = false;      // reports lost since the last accepted one
    bool overflowRun_ = false;      // the last header carried the overflow bit
    bool reportOpen_ = false;       // a report's header was set and its end is still to come
    std::string logDirectory_;
    TZVM_Clock logClock_;
};
