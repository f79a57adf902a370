#pragma once
// The live stability of every channel, fed by each report on the report
// thread from the start of acquisition, read by the stability window once a
// second. Per channel one series runs: the time difference against channel 1
// or the time error against the counter's time base, whichever the window
// shows. (Both at once would double the cost per report, some 0.3 us per
// series and report, for a switch the user makes rarely.) A switch keeps the
// run: the new source's series are recomputed from the kept time errors (the
// last HistorySlots gates) on a worker thread, and the reports that arrive
// meanwhile join them when it is done.
//
// A run starts at the first report and again when the gate interval, the
// report mode or the connection changes, on a re-center, when the data
// object is cleared and on the user's reset; the run knows why it started.
// Lost reports are gaps (missing points), never zeros.
//
// Threads: ReportStored runs on the report thread after the data object has
// released its lock (DataCleared under it); Restart, SetSource and the
// readers run on the GUI thread, the recomputation of a switch on its own
// worker. An inner mutex keeps them apart (the switch holds it to copy the
// kept points out, the worker only to hand the finished series in); nothing
// here calls back into the data object, so the lock order is always data
// object, then this.

#include "base/CounterLimits.h"
#include "analysis/LiveChannel.h"
#include "analysis/StabilityTypes.h"
#include "analysis/StreamingStability.h"
#include "measurement/ZVM_ReportSink.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TLiveSource {
    PhaseDifference, ///< time difference against channel 1
    Phase,           ///< time error against the counter's time base
    /// Each oscillator's own instability: the N-cornered hat over the time
    /// errors against the time base, which is a source of its own. It runs
    /// no series; the window computes it from the kept time errors.
    CorneredHat,
};

enum class TLiveRunReason {
    None,         ///< no report yet
    Start,        ///< first report after the program started
    GateInterval, ///< the gate interval changed
    ReportMode,   ///< the report mode changed
    ReCenter,     ///< a re-center was applied
    Connection,   ///< a new connection was opened
    Reset,        ///< the user asked for a new run
    Cleared,      ///< the data object was cleared
    LongLoss,     ///< more reports were lost than a run can bridge
};

/// Why a run started, as the window tells the user.
std::string LiveRunReasonText(TLiveRunReason reason);

struct TLiveRunInfo {
    TLiveRunReason Reason = TLiveRunReason::None;
    /// A report has started the run (otherwise it waits for one).
    bool Running = false;
    /// Wall-clock time of the run's first report.
    std::chrono::system_clock::time_point Start{};
    double Tau0 = 0.0;
    int Mode = 7;
    int IntervalMs = 0;
    int Channels = 0;      ///< channels in the last report
    int64_t Reports = 0;   ///< reports taken in this run
    int64_t LostGates = 0; ///< gates the run counted as lost
    int64_t Slots = 0;     ///< gates the run spans so far
    /// The series of a newly chosen source are being recomputed.
    bool Recomputing = false;
    /// Gates at the run's start that the last switch of the source could
    /// not recompute (no longer kept): the series begin after them.
    int64_t NotRecomputed = 0;
};

class TLiveStability final : public TZVM_ReportSink {
public:
    static constexpr int MaxChannels = ::MaxChannels;
    /// A loss longer than this many gates starts a new run: bridging it
    /// would stall the report thread for a long time.
    static constexpr int64_t MaxBridgedGates = 1000000;
    /// Slots of time error kept per channel for the export of phase data
    /// (about two minutes at a 1 ms gate, 36 hours at 1 s).
    static constexpr int64_t HistorySlots = int64_t{1} << 17;
    /// Reports whose time errors are handed to the series together: each
    /// series then works through a batch with its state in the cache.
    static constexpr int BatchSlots = 1024;
    /// A batch not full yet goes to the series after this long, when the
    /// report thread looks in (Idle): readers see the series at most this
    /// much behind the reports and never do the report thread's work.
    static constexpr std::chrono::milliseconds FlushAfter{500};

    TLiveStability();
    ~TLiveStability() override;
    TLiveStability(const TLiveStability&) = delete;
    TLiveStability& operator=(const TLiveStability&) = delete;

    // Report thread (the data object hands each record over).
    void ReportStored(const TZVM_ReportValues& report) override;
    void DataCleared() override;
    /// The report thread has time (Final: acquisition ends): a batch
    /// waiting for FlushAfter, or any at the end, goes to the series.
    void Idle(bool final) override;

    /// A new run from the next report on (any thread).
    void Restart(TLiveRunReason reason);
    /// The source whose series run (GUI thread). Another than before keeps
    /// the run: its series are recomputed from the kept time errors, off
    /// this thread; until they are in, the readers see no series.
    void SetSource(TLiveSource source);
    TLiveSource Source() const;
    /// Gates at the start of the shown source's series that a switch of the
    /// source could not recompute, being older than the kept time errors; 0
    /// when a switch keeps all of them.
    int64_t SourceSwitchLoss() const;
    /// Returns once no recomputation of a switch is under way.
    void WaitForRecompute() const;

    TLiveRunInfo Run() const;
    /// Points and gaps of a series so far.
    int64_t Points(int channel, TLiveSource source) const;
    int64_t Gaps(int channel, TLiveSource source) const;
    /// The series' sigma-tau table now; empty rows while it has too few points.
    TStabilityResult Snapshot(int channel, TLiveSource source, TDeviation d, double cf = 0.683) const;
    /// The time error (s) the series was given, one value per slot from its
    /// first point, NaN for a gap: the last HistorySlots slots of the run.
    /// Dropped receives the number of earlier slots no longer kept.
    std::vector<double> History(int channel, TLiveSource source, int64_t& dropped) const;
    /// The time errors against the time base (s) of Channels, all on the
    /// run's last Slots slots (at most HistorySlots) up to its last report,
    /// NaN for a gap or a slot before a channel joined. Empty when the run
    /// has no report yet or its mode reports no phase against the time base.
    /// Copied under the lock, so that the caller computes without it.
    std::vector<TPhaseData> PhaseHistories(const std::vector<int>& channels, int64_t slots) const;
    /// Nominal frequency (Hz) of a channel in this run; 0 while unknown.
    double NominalFrequency(int channel) const;
    /// Bytes held by all series and the history.
    size_t MemoryBytes() const;

private:
    struct TSeries {
        TStreamingStability Stream;
        bool Started = false;
        int64_t FirstSlot = -1;
        int64_t LastSlot = -1;
    };
    /// The new series of a switch with the kept points they are made from.
    struct TRecompute;
    void StartRun(const TZVM_ReportValues& report, TLiveRunReason reason);
    void BeginAgain();
    TLiveRunReason RunChange(const TZVM_ReportValues& report) const;
    int64_t NextSlot(const TZVM_ReportValues& report) const;
    /// Collects a series' points and hands them over in batches.
    struct TFeeder {
        TStreamingStability* Stream;
        std::vector<double>& Buffer;
        size_t Count = 0;
        void Put(double x);
        void Done();
    };
    static void Feed(TSeries& s, int64_t slot, bool valid, double x, TFeeder& to);
    /// The point of Channel's series of Source at Slot as the kept time
    /// errors give it (NaN: a gap); false when the channel has no kept value
    /// there (it did not report, or the slot is no longer kept).
    bool KeptPoint(int channel, TLiveSource source, int64_t slot, double& x) const;
    /// A new run or another switch: a recomputation under way is of no use.
    void DropRecompute();
    /// A copy of the kept time errors for the worker to make the series of
    /// source_ from; nullptr when the source runs no series or the run has
    /// no report (its series are reset at once).
    std::unique_ptr<TRecompute> PrepareRecompute();
    /// Worker: feeds the new series, then hands them in with the reports
    /// that came meanwhile, unless the run or the source changed.
    void Recompute(std::unique_ptr<TRecompute> job);
    void JoinRecompute();
    /// Hands the pending slots to the series (report thread, or a restart).
    void Flush();
    TSeries& SeriesOf(int channel);
    const TSeries* Find(int channel, TLiveSource source) const;

    void Remember(int channel, int64_t slot, bool valid, double x);

    mutable std::mutex mutex_;
    TLiveRunInfo run_;
    TLiveRunReason pending_ = TLiveRunReason::Start;
    TLiveSource source_ = TLiveSource::PhaseDifference;
    bool everStarted_ = false;
    int64_t slot_ = -1;     // slot of the last report
    bool anyPoint_ = false; // some channel has a point in this run
    std::array<TLiveChannel, MaxChannels + 1> channels_{};
    std::array<double, MaxChannels + 1> x_{};
    std::array<bool, MaxChannels + 1> valid_{};
    // The series of the running source, channels 1..24 (the source is part
    // of each series' meaning; a switch resets them all).
    std::array<std::unique_ptr<TSeries>, MaxChannels + 1> series_;
    // The time errors of the last reports, handed to the series in batches.
    struct TPendingSlot {
        int64_t Slot = 0;
        int Channels = 0;
        bool TimeBase = false;
        std::array<double, MaxChannels + 1> X{};
        std::array<bool, MaxChannels + 1> Valid{};
    };
    std::array<TPendingSlot, BatchSlots> batch_{};
    std::vector<double> feedBuffer_; // one series' points on their way in
    int batchCount_ = 0;
    std::chrono::steady_clock::time_point batchStart_{}; // first slot of the batch
    // Per channel a ring of HistorySlots values: the time error against the
    // time base, or the reported difference in the phase-difference modes.
    std::vector<double> history_;
    std::array<int64_t, MaxChannels + 1> historySlot_{};  // last slot written, -1 none
    std::array<int64_t, MaxChannels + 1> historyFirst_{}; // first slot written in this run
    // A switch's recomputation: its worker (started and joined by SetSource
    // and the destructor only), whether one is under way, and the number of
    // runs and switches so far, which tells a worker that its result is
    // stale (mirrored for the worker to stop early without the lock).
    std::thread recomputeThread_;
    bool recomputing_ = false;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> generationNow_{0};
    mutable std::condition_variable recomputed_;
};
