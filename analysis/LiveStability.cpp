#include "analysis/LiveStability.h"

#include "base/CommonTypes.h"
#include "diagnostics/LogUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

bool ReportsTimeBasePhase(uint8_t mode)
{
    return mode <= 3 || mode == 6;
}

} // namespace

std::string LiveRunReasonText(TLiveRunReason reason)
{
    switch (reason) {
    case TLiveRunReason::None:
        return "waiting for reports";
    case TLiveRunReason::Start:
        return "acquisition started";
    case TLiveRunReason::GateInterval:
        return "gate interval changed";
    case TLiveRunReason::ReportMode:
        return "report mode changed";
    case TLiveRunReason::ReCenter:
        return "re-center";
    case TLiveRunReason::Connection:
        return "new connection";
    case TLiveRunReason::Reset:
        return "reset";
    case TLiveRunReason::Cleared:
        return "data cleared";
    case TLiveRunReason::LongLoss:
        return "too many reports lost";
    }
    return {};
}

TLiveStability::TLiveStability()
    : feedBuffer_(BatchSlots),
      history_(static_cast<size_t>(MaxChannels + 1) * HistorySlots, std::numeric_limits<double>::quiet_NaN())
{
    historySlot_.fill(-1);
    for (int k = 1; k <= MaxChannels; ++k)
        series_[static_cast<size_t>(k)] = std::make_unique<TSeries>();
}

struct TLiveStability::TRecompute {
    uint64_t Generation = 0;
    int64_t UpTo = -1; ///< the last slot whose time errors are in Kept
    double Tau0 = 1.0;
    TLiveSource Source = TLiveSource::PhaseDifference;
    bool TimeBase = true; ///< the run's mode reports phase against the time base
    /// A channel's kept time errors of slots First..Last.
    struct TKept {
        int64_t First = 0;
        int64_t Last = -1;
        std::vector<double> X;
    };
    std::array<TKept, MaxChannels + 1> Kept;
    std::array<std::unique_ptr<TSeries>, MaxChannels + 1> Series;
};

TLiveStability::~TLiveStability()
{
    {
        std::lock_guard lock(mutex_);
        DropRecompute();
    }
    JoinRecompute();
}

TLiveStability::TSeries& TLiveStability::SeriesOf(int channel)
{
    return *series_[static_cast<size_t>(channel)];
}

const TLiveStability::TSeries* TLiveStability::Find(int channel, TLiveSource source) const
{
    if (channel < 1 || channel > MaxChannels)
        return nullptr;
    // While a switch is recomputed, the series are the old source's.
    return source == source_ && !recomputing_ ? series_[static_cast<size_t>(channel)].get() : nullptr;
}

void TLiveStability::SetSource(TLiveSource source)
{
    std::unique_ptr<TRecompute> job;
    {
        std::lock_guard lock(mutex_);
        if (source == source_)
            return;
        source_ = source;
        DropRecompute();
        job = PrepareRecompute();
    }
    // A worker of an earlier switch has been told to stop: it ends soon.
    JoinRecompute();
    if (job)
        recomputeThread_ = std::thread(&TLiveStability::Recompute, this, std::move(job));
}

void TLiveStability::DropRecompute()
{
    ++generation_;
    generationNow_.store(generation_, std::memory_order_relaxed);
    if (recomputing_) {
        recomputing_ = false;
        recomputed_.notify_all();
    }
}

void TLiveStability::JoinRecompute()
{
    if (recomputeThread_.joinable())
        recomputeThread_.join();
}

void TLiveStability::WaitForRecompute() const
{
    std::unique_lock lock(mutex_);
    recomputed_.wait(lock, [this] { return !recomputing_; });
}

bool TLiveStability::KeptPoint(int channel, TLiveSource source, int64_t slot, double& x) const
{
    const bool timeBase = ReportsTimeBasePhase(static_cast<uint8_t>(run_.Mode));
    // As Flush feeds them: no series for the hat, none against the time base
    // in the phase-difference modes, none for channel 1 against itself.
    if (source == TLiveSource::CorneredHat || (source == TLiveSource::Phase && !timeBase) ||
        (source == TLiveSource::PhaseDifference && channel == 1))
        return false;
    const auto kept = [&](int k) {
        const auto K = static_cast<size_t>(k);
        return historySlot_[K] >= 0 && slot >= historyFirst_[K] && slot <= historySlot_[K] &&
               slot > slot_ - HistorySlots;
    };
    if (!kept(channel))
        return false;
    const double* ring = history_.data() + static_cast<size_t>(channel) * HistorySlots;
    x = ring[slot % HistorySlots];
    if (source == TLiveSource::PhaseDifference && timeBase)
        x = kept(1) ? x - history_[static_cast<size_t>(HistorySlots + slot % HistorySlots)]
                    : std::numeric_limits<double>::quiet_NaN();
    return true;
}

std::unique_ptr<TLiveStability::TRecompute> TLiveStability::PrepareRecompute()
{
    batchCount_ = 0; // every pending slot is kept: the new series take it from there
    run_.NotRecomputed = 0;
    const double tau0 = run_.Tau0 > 0.0 ? run_.Tau0 : 1.0;
    const bool timeBase = ReportsTimeBasePhase(static_cast<uint8_t>(run_.Mode));
    // The hat runs no series, and there is no phase against the time base
    // in the phase-difference modes.
    const bool series = source_ != TLiveSource::CorneredHat && (source_ != TLiveSource::Phase || timeBase);
    if (!series || !run_.Running || slot_ < 0) {
        for (int k = 1; k <= MaxChannels; ++k) {
            TSeries& s = SeriesOf(k);
            s.Stream.Reset(tau0);
            s.Started = false;
            s.LastSlot = -1;
        }
        return nullptr;
    }
    // Only the kept time errors are copied here, under the lock; the series
    // are made from them on the worker.
    auto job = std::make_unique<TRecompute>();
    job->Generation = generation_;
    job->UpTo = slot_;
    job->Tau0 = tau0;
    job->Source = source_;
    job->TimeBase = timeBase;
    const int64_t from = std::max<int64_t>(0, slot_ - HistorySlots + 1);
    for (int k = 1; k <= MaxChannels; ++k) {
        const auto K = static_cast<size_t>(k);
        if (historySlot_[K] < 0)
            continue;
        TRecompute::TKept& kept = job->Kept[K];
        kept.First = std::max(from, historyFirst_[K]);
        kept.Last = historySlot_[K];
        if (kept.Last < kept.First)
            continue;
        // The ring's slots in order: up to its end, then from its start.
        const double* ring = history_.data() + K * HistorySlots;
        const int64_t begin = kept.First % HistorySlots;
        const int64_t count = kept.Last - kept.First + 1;
        const int64_t head = std::min(count, HistorySlots - begin);
        kept.X.assign(ring + begin, ring + begin + head);
        kept.X.insert(kept.X.end(), ring, ring + (count - head));
        // Slots of the channel before the kept ones cannot come back.
        if (historyFirst_[K] < from)
            run_.NotRecomputed = std::max(run_.NotRecomputed, from - historyFirst_[K]);
    }
    recomputing_ = true;
    return job;
}

void TLiveStability::Recompute(std::unique_ptr<TRecompute> job)
{
    // Up to a second of work for a full history of many channels: checked
    // for a newer switch or run now and then, so that a stale job ends soon.
    constexpr int64_t Piece = 8192;
    const auto stale = [&] { return generationNow_.load(std::memory_order_relaxed) != job->Generation; };
    const bool difference = job->Source == TLiveSource::PhaseDifference && job->TimeBase;
    const TRecompute::TKept& ref = job->Kept[1];
    std::vector<double> buffer(BatchSlots);
    for (auto& series : job->Series) {
        series = std::make_unique<TSeries>();
        series->Stream.Reset(job->Tau0);
    }
    // As Flush feeds them: no series for channel 1 against itself.
    for (int k = job->Source == TLiveSource::PhaseDifference ? 2 : 1; k <= MaxChannels; ++k) {
        const auto K = static_cast<size_t>(k);
        const TRecompute::TKept& own = job->Kept[K];
        TSeries& series = *job->Series[K];
        TFeeder feeder{&series.Stream, buffer};
        for (int64_t slot = own.First; slot <= own.Last; ++slot) {
            if ((slot - own.First) % Piece == 0 && stale())
                return;
            double x = own.X[static_cast<size_t>(slot - own.First)];
            if (difference)
                x = slot >= ref.First && slot <= ref.Last ? x - ref.X[static_cast<size_t>(slot - ref.First)]
                                                          : std::numeric_limits<double>::quiet_NaN();
            Feed(series, slot, !std::isnan(x), x, feeder);
        }
        feeder.Done();
    }
    std::lock_guard lock(mutex_);
    if (job->Generation != generation_)
        return;
    // The reports that came meanwhile are kept: they join the new series
    // (those older than the kept slots by now are gaps).
    const int64_t from = std::max(job->UpTo + 1, slot_ - HistorySlots + 1);
    for (int k = 1; k <= MaxChannels; ++k) {
        const auto K = static_cast<size_t>(k);
        TSeries& series = *job->Series[K];
        TFeeder feeder{&series.Stream, feedBuffer_};
        double x = 0.0;
        for (int64_t slot = from; slot <= slot_; ++slot)
            if (KeptPoint(k, source_, slot, x))
                Feed(series, slot, !std::isnan(x), x, feeder);
        feeder.Done();
        // The old series go with the job, freed after the lock is released.
        std::swap(series_[K], job->Series[K]);
    }
    batchCount_ = 0;
    recomputing_ = false;
    recomputed_.notify_all();
}

int64_t TLiveStability::SourceSwitchLoss() const
{
    std::lock_guard lock(mutex_);
    if (recomputing_ || source_ == TLiveSource::CorneredHat)
        return 0;
    const int64_t from = slot_ - HistorySlots + 1;
    int64_t loss = 0;
    for (int k = 1; k <= MaxChannels; ++k) {
        const TSeries& s = *series_[static_cast<size_t>(k)];
        if (s.Started && s.FirstSlot < from)
            loss = std::max(loss, from - s.FirstSlot);
    }
    return loss;
}

TLiveSource TLiveStability::Source() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

void TLiveStability::Restart(TLiveRunReason reason)
{
    std::lock_guard lock(mutex_);
    // Before the first report nothing ran that could start anew.
    if (reason == TLiveRunReason::Connection && !everStarted_)
        reason = TLiveRunReason::Start;
    DropRecompute();
    pending_ = reason;
    run_.Reason = reason;
    run_.Running = false;
    run_.Reports = 0;
    run_.LostGates = 0;
    run_.Slots = 0;
    run_.NotRecomputed = 0;
    historySlot_.fill(-1);
    batchCount_ = 0;
    // The old run disappears at once, not only with the next report.
    for (int k = 1; k <= MaxChannels; ++k) {
        TSeries& s = SeriesOf(k);
        s.Stream.Reset(run_.Tau0 > 0.0 ? run_.Tau0 : 1.0);
        s.Started = false;
        s.LastSlot = -1;
    }
}

void TLiveStability::DataCleared()
{
    Restart(TLiveRunReason::Cleared);
}

TLiveRunReason TLiveStability::RunChange(const TZVM_ReportValues& r) const
{
    if (pending_ != TLiveRunReason::None)
        return pending_;
    if (r.Mode != run_.Mode)
        return TLiveRunReason::ReportMode;
    if (r.IntervalMs != run_.IntervalMs)
        return TLiveRunReason::GateInterval;
    if (r.ReCentered)
        return TLiveRunReason::ReCenter;
    return TLiveRunReason::None;
}

void TLiveStability::StartRun(const TZVM_ReportValues& r, TLiveRunReason reason)
{
    DropRecompute();
    run_ = TLiveRunInfo();
    run_.Reason = reason;
    run_.Running = true;
    everStarted_ = true;
    run_.Start = std::chrono::system_clock::now();
    run_.Tau0 = r.IntervalMs / 1000.0;
    run_.Mode = r.Mode;
    run_.IntervalMs = r.IntervalMs;
    pending_ = TLiveRunReason::None;
    slot_ = -1;
    anyPoint_ = false;
    historySlot_.fill(-1);
    batchCount_ = 0;
    // Logged only here and at a loss, never per report.
    Logger.Log("LiveStability: new run (" + LiveRunReasonText(reason) + "), mode " + IntToStr(r.Mode) +
               ", gate " + IntToStr(r.IntervalMs) + " ms");
    for (auto& c : channels_)
        c.Reset(run_.Tau0);
    for (int k = 1; k <= MaxChannels; ++k) {
        TSeries& s = SeriesOf(k);
        s.Stream.Reset(run_.Tau0);
        s.Started = false;
        s.LastSlot = -1;
    }
}

void TLiveStability::BeginAgain()
{
    // A break before the run has any point (the clear-buffer command of the
    // start among them) loses nothing of it: its slots count again from this
    // report, and no series has begun yet.
    slot_ = -1;
    batchCount_ = 0;
    historySlot_.fill(-1);
    for (auto& c : channels_)
        c.Reset(run_.Tau0);
}

int64_t TLiveStability::NextSlot(const TZVM_ReportValues& r) const
{
    if (slot_ < 0)
        return 0;
    // The data object's verdict says how many gates passed since each
    // channel's last value, where it is known; the first channel that
    // knows decides for all.
    for (int k = 1; k <= r.Channels && k <= MaxChannels; ++k) {
        const TLiveChannel& c = channels_[static_cast<size_t>(k)];
        const int64_t gates = r.Ch[static_cast<size_t>(k)].Line.Gates;
        if (gates > 0 && c.LastSlot() >= 0 && c.LastSlot() + gates > slot_)
            return c.LastSlot() + gates;
    }
    // Otherwise one gate, and one more after a loss of unknown length (the
    // end of an overflow run only may follow one: the run's start told).
    const bool loss = r.Break != TQZ_Break::None && r.Break != TQZ_Break::OverflowRunEnd;
    return slot_ + 1 + (loss ? 1 : 0);
}

void TLiveStability::TFeeder::Put(double x)
{
    Buffer[Count++] = x;
    if (Count == Buffer.size())
        Done();
}

void TLiveStability::TFeeder::Done()
{
    if (Count > 0)
        Stream->AddPoints(Buffer.data(), Count);
    Count = 0;
}

void TLiveStability::Feed(TSeries& s, int64_t slot, bool valid, double x, TFeeder& to)
{
    constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
    if (!s.Started) {
        // A series begins with its first point; slots before it are not gaps.
        if (!valid)
            return;
        s.Started = true;
        s.FirstSlot = slot;
        s.LastSlot = slot;
        to.Put(x);
        return;
    }
    for (int64_t i = s.LastSlot + 1; i < slot; ++i)
        to.Put(Gap);
    to.Put(valid ? x : Gap);
    s.LastSlot = slot;
}

void TLiveStability::ReportStored(const TZVM_ReportValues& r)
{
    if (r.Mode > 6 || r.IntervalMs <= 0)
        return;
    std::lock_guard lock(mutex_);
    if (const TLiveRunReason reason = RunChange(r); reason != TLiveRunReason::None)
        StartRun(r, reason);
    else if (r.Break != TQZ_Break::None && !anyPoint_ && slot_ >= 0)
        BeginAgain();
    int64_t slot = NextSlot(r);
    if (slot_ >= 0 && slot - slot_ - 1 > MaxBridgedGates) {
        StartRun(r, TLiveRunReason::LongLoss);
        slot = 0;
    }
    if (slot_ >= 0 && slot - slot_ > 1) {
        run_.LostGates += slot - slot_ - 1;
        // Told without building a string: the report path allocates nothing.
        char line[80] = "LiveStability: ";
        char* end = std::to_chars(line + 15, line + 40, slot - slot_ - 1).ptr;
        constexpr std::string_view tail = " gates lost, gaps in every channel";
        end = std::copy(tail.begin(), tail.end(), end);
        Logger.Log(std::string_view(line, static_cast<size_t>(end - line)));
    }
    slot_ = slot;
    run_.Slots = slot + 1;

    const int n = r.Channels < MaxChannels ? r.Channels : MaxChannels;
    for (int k = 1; k <= n; ++k) {
        const auto K = static_cast<size_t>(k);
        valid_[K] = channels_[K].Take(r.Ch[K], r.Mode, slot, x_[K]);
    }
    for (int k = 1; k <= n; ++k) {
        Remember(k, slot, valid_[static_cast<size_t>(k)], x_[static_cast<size_t>(k)]);
        anyPoint_ = anyPoint_ || valid_[static_cast<size_t>(k)];
    }
    if (batchCount_ == 0)
        batchStart_ = std::chrono::steady_clock::now();
    TPendingSlot& p = batch_[static_cast<size_t>(batchCount_++)];
    p.Slot = slot;
    p.Channels = n;
    p.TimeBase = ReportsTimeBasePhase(r.Mode);
    p.X = x_;
    p.Valid = valid_;
    if (batchCount_ == BatchSlots)
        Flush();
    ++run_.Reports;
    run_.Channels = n;
}

void TLiveStability::Idle(bool final)
{
    std::lock_guard lock(mutex_);
    // What waits in the batch reaches the series within FlushAfter, or at
    // once when acquisition ends: the window's readers never do this work.
    if (batchCount_ > 0 && (final || std::chrono::steady_clock::now() - batchStart_ >= FlushAfter))
        Flush();
}

void TLiveStability::Flush()
{
    // Series by series, so that each one's state stays in the cache for the
    // whole batch instead of 47 series taking turns at every report.
    auto& self = *this;
    if (source_ == TLiveSource::CorneredHat || recomputing_) {
        // The hat is computed from the history alone; a recomputation takes
        // the batch's slots from the history when it is done.
        batchCount_ = 0;
        return;
    }
    const bool phase = source_ == TLiveSource::Phase;
    for (int k = phase ? 1 : 2; k <= MaxChannels; ++k) {
        const auto K = static_cast<size_t>(k);
        TSeries& series = self.SeriesOf(k);
        // The series takes its points in one batch: far cheaper per point.
        TFeeder feeder{&series.Stream, self.feedBuffer_};
        for (int i = 0; i < batchCount_; ++i) {
            const TPendingSlot& p = batch_[static_cast<size_t>(i)];
            if (k > p.Channels)
                continue;
            if (phase) {
                // The phase-difference modes have no phase against the time base.
                if (p.TimeBase)
                    self.Feed(series, p.Slot, p.Valid[K], p.X[K], feeder);
            } else if (p.TimeBase) {
                self.Feed(series, p.Slot, p.Valid[K] && p.Valid[1], p.X[K] - p.X[1], feeder);
            } else {
                // The phase-difference modes report the difference itself.
                self.Feed(series, p.Slot, p.Valid[K], p.X[K], feeder);
            }
        }
        feeder.Done();
    }
    batchCount_ = 0;
}

void TLiveStability::Remember(int channel, int64_t slot, bool valid, double x)
{
    double* ring = history_.data() + static_cast<size_t>(channel) * HistorySlots;
    int64_t& last = historySlot_[static_cast<size_t>(channel)];
    constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
    // Slots the channel missed are gaps (at most one ring's worth to write).
    // A channel that joins the run late has nothing before (and the ring
    // may still hold an earlier run's values there).
    if (last < 0)
        historyFirst_[static_cast<size_t>(channel)] = slot;
    const int64_t from = std::max(last + 1, slot - HistorySlots);
    for (int64_t i = from; i < slot; ++i)
        ring[i % HistorySlots] = Gap;
    ring[slot % HistorySlots] = valid ? x : Gap;
    last = slot;
}

std::vector<double> TLiveStability::History(int channel, TLiveSource source, int64_t& dropped) const
{
    std::lock_guard lock(mutex_);
    dropped = 0;
    std::vector<double> out;
    if (source == TLiveSource::CorneredHat) {
        // No series runs for the hat: the channel's own time errors.
        if (source != source_ || channel < 1 || channel > MaxChannels || !ReportsTimeBasePhase(run_.Mode))
            return out;
        const auto K = static_cast<size_t>(channel);
        if (historySlot_[K] < 0)
            return out;
        const int64_t last = historySlot_[K];
        const int64_t first = std::max(historyFirst_[K], last - HistorySlots + 1);
        const double* own = history_.data() + K * HistorySlots;
        for (int64_t i = first; i <= last; ++i)
            out.push_back(own[i % HistorySlots]);
        dropped = first - historyFirst_[K];
        return out;
    }
    const TSeries* s = Find(channel, source);
    if (!s || !s->Started)
        return out;
    const bool difference =
        source == TLiveSource::PhaseDifference && ReportsTimeBasePhase(static_cast<uint8_t>(run_.Mode));
    const int64_t last = s->LastSlot;
    const int64_t first = std::max<int64_t>(0, last - HistorySlots + 1);
    const double* own = history_.data() + static_cast<size_t>(channel) * HistorySlots;
    const double* ref = history_.data() + HistorySlots; // channel 1
    out.reserve(static_cast<size_t>(last - first + 1));
    for (int64_t i = first; i <= last; ++i) {
        const double x = own[i % HistorySlots];
        out.push_back(difference ? x - ref[i % HistorySlots] : x);
    }
    // The series begins with its first point: leading gaps are no part of it.
    size_t lead = 0;
    while (lead < out.size() && std::isnan(out[lead]))
        ++lead;
    if (first <= s->FirstSlot)
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead));
    else
        dropped = first - s->FirstSlot;
    return out;
}

double TLiveStability::NominalFrequency(int channel) const
{
    std::lock_guard lock(mutex_);
    if (channel < 1 || channel > MaxChannels)
        return 0.0;
    return channels_[static_cast<size_t>(channel)].NominalFrequency();
}

TLiveRunInfo TLiveStability::Run() const
{
    std::lock_guard lock(mutex_);
    TLiveRunInfo run = run_;
    run.Recomputing = recomputing_;
    return run;
}

int64_t TLiveStability::Points(int channel, TLiveSource source) const
{
    std::lock_guard lock(mutex_);
    const TSeries* s = Find(channel, source);
    return s && s->Started ? s->Stream.Points() : 0;
}

int64_t TLiveStability::Gaps(int channel, TLiveSource source) const
{
    std::lock_guard lock(mutex_);
    const TSeries* s = Find(channel, source);
    return s && s->Started ? s->Stream.Gaps() : 0;
}

TStabilityResult TLiveStability::Snapshot(int channel, TLiveSource source, TDeviation d, double cf) const
{
    std::lock_guard lock(mutex_);
    const TSeries* s = Find(channel, source);
    if (!s || !s->Started) {
        TStabilityResult empty;
        empty.Deviation = d;
        empty.Tau0 = run_.Tau0 > 0.0 ? run_.Tau0 : 1.0;
        return empty;
    }
    return s->Stream.Snapshot(d, cf);
}

std::vector<TPhaseData> TLiveStability::PhaseHistories(const std::vector<int>& channels, int64_t slots) const
{
    std::lock_guard lock(mutex_);
    std::vector<TPhaseData> out;
    if (!run_.Running || slot_ < 0 || !ReportsTimeBasePhase(static_cast<uint8_t>(run_.Mode)))
        return out;
    constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
    const int64_t last = slot_;
    const int64_t first = std::max<int64_t>(0, last - std::clamp<int64_t>(slots, 1, HistorySlots) + 1);
    out.reserve(channels.size());
    for (int k : channels) {
        TPhaseData d;
        d.Tau0 = run_.Tau0;
        d.X.assign(static_cast<size_t>(last - first + 1), Gap);
        if (k >= 1 && k <= MaxChannels && historySlot_[static_cast<size_t>(k)] >= 0) {
            const auto K = static_cast<size_t>(k);
            const double* ring = history_.data() + K * HistorySlots;
            const int64_t from = std::max(first, historyFirst_[K]);
            const int64_t to = std::min(last, historySlot_[K]);
            for (int64_t i = from; i <= to; ++i)
                d.X[static_cast<size_t>(i - first)] = ring[i % HistorySlots];
        }
        out.push_back(std::move(d));
    }
    // Slots before the first time error of any channel (a phase run's first
    // report gives none) are no part of the series.
    size_t lead = 0;
    const size_t len = out.empty() ? 0 : out.front().X.size();
    while (lead < len &&
           std::all_of(out.begin(), out.end(), [&](const TPhaseData& d) { return std::isnan(d.X[lead]); }))
        ++lead;
    for (TPhaseData& d : out)
        d.X.erase(d.X.begin(), d.X.begin() + static_cast<std::ptrdiff_t>(lead));
    return out;
}

size_t TLiveStability::MemoryBytes() const
{
    std::lock_guard lock(mutex_);
    size_t bytes = sizeof(*this) + history_.capacity() * sizeof(double);
    for (int k = 1; k <= MaxChannels; ++k)
        bytes += sizeof(TSeries) + series_[static_cast<size_t>(k)]->Stream.MemoryBytes();
    return bytes;
}
