// Cost of the live stability on the report thread: one 24-channel report
// stored (time error of every channel, 47 streaming series fed), and the
// snapshot the stability window takes of one series once a second, after a
// run of 1e6 reports at a 1 ms gate (17 minutes); and the N-cornered hat of
// all 24 channels and the time base (300 pairs) that the window computes once
// a second from the kept time errors, by the number of points it takes; and
// a refresh of the Phase noise tab.
#include <benchmark/benchmark.h>

#include "analysis/LiveCorneredHat.h"
#include "analysis/LivePhaseNoise.h"
#include "analysis/LiveStability.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Store(TLiveStability& live, TZVM_ReportValues& v, int64_t n)
{
    for (int k = 1; k <= 24; ++k)
        v.Ch[static_cast<size_t>(k)].Phase = {
            n * (10000 + k), 0.25 + 1e-4 * static_cast<double>((n * 7919 + k * 104729) % 1000) / 1000.0};
    live.ReportStored(v);
}

TZVM_ReportValues Values()
{
    TZVM_ReportValues v;
    v.Mode = 0;
    v.IntervalMs = 1;
    v.Channels = 24;
    return v;
}

void BM_StoreReport24Channels(benchmark::State& state)
{
    TLiveStability live;
    TZVM_ReportValues v = Values();
    int64_t n = 0;
    for (; n < 100000; ++n) // past the start-up of every tau
        Store(live, v, n);
    for (auto _ : state)
        Store(live, v, n++);
    state.SetItemsProcessed(state.iterations());
    // At a 1 ms gate: the share of one core the feed takes.
    state.SetLabel("x 1000 reports/s = share of a core");
}
BENCHMARK(BM_StoreReport24Channels)->Unit(benchmark::kMicrosecond);

// A million reports one by one, each timed: every 1024th hands a batch to
// the series, so the slowest report is the figure a receiver must bound.
void BM_StoreMillionReportsWorstCase(benchmark::State& state)
{
    constexpr int Count = 1000000;
    std::vector<float> us(Count);
    for (auto _ : state) {
        TLiveStability live;
        TZVM_ReportValues v = Values();
        for (int64_t n = 0; n < Count; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            Store(live, v, n);
            us[static_cast<size_t>(n)] =
                std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - t0).count();
        }
        const float worst = *std::max_element(us.begin(), us.end());
        std::nth_element(us.begin(), us.begin() + Count / 2, us.end());
        state.counters["median_us"] = us[Count / 2];
        state.counters["worst_us"] = worst;
        std::printf("live stability, 24 channels, 1,000,000 reports: median %.2f us, slowest %.0f us\n",
                    us[Count / 2], worst);
    }
}
BENCHMARK(BM_StoreMillionReportsWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SnapshotAfterMillionReports(benchmark::State& state)
{
    TLiveStability live;
    TZVM_ReportValues v = Values();
    for (int64_t n = 0; n < 1000000; ++n)
        Store(live, v, n);
    const auto dev = static_cast<TDeviation>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(live.Snapshot(5, TLiveSource::PhaseDifference, dev));
    state.SetLabel(std::string(DeviationName(dev)) + ", " + std::to_string(live.MemoryBytes() >> 20) +
                   " MiB for 24 channels");
}
BENCHMARK(BM_SnapshotAfterMillionReports)
    ->Arg(static_cast<int>(TDeviation::Oadev))
    ->Arg(static_cast<int>(TDeviation::Mdev))
    ->Arg(static_cast<int>(TDeviation::Tdev))
    ->Arg(static_cast<int>(TDeviation::Ohdev))
    ->Unit(benchmark::kMillisecond);

void BM_CorneredHat24Channels(benchmark::State& state)
{
    TLiveStability live;
    live.SetSource(TLiveSource::CorneredHat);
    TZVM_ReportValues v = Values();
    for (int64_t n = 0; n < TLiveStability::HistorySlots; ++n)
        Store(live, v, n);
    std::vector<int> channels;
    for (int k = 1; k <= 24; ++k)
        channels.push_back(k);
    const auto dev = static_cast<TDeviation>(state.range(1));
    size_t rows = 0;
    for (auto _ : state) {
        const TLiveHat hat = TLiveCorneredHat::FromLive(live, channels, dev, 0.683, state.range(0));
        rows = hat.Result.Sources.empty() ? 0 : hat.Result.Sources.front().Rows.size();
    }
    state.SetLabel(std::string(DeviationName(dev)) + ", 25 sources, " + std::to_string(rows) + " taus");
}
BENCHMARK(BM_CorneredHat24Channels)
    ->ArgsProduct({{2048, 8192, 32768},
                   {static_cast<int>(TDeviation::Oadev), static_cast<int>(TDeviation::Mdev)}})
    ->Args({8192, static_cast<int>(TDeviation::Tdev)})
    ->Unit(benchmark::kMillisecond);

// The points the window takes shrink as the channels grow: the refresh
// cost by the number of channels (the time base is one source more).
void BM_CorneredHatAsTheWindowTakesIt(benchmark::State& state)
{
    TLiveStability live;
    live.SetSource(TLiveSource::CorneredHat);
    TZVM_ReportValues v = Values();
    for (int64_t n = 0; n < TLiveStability::HistorySlots; ++n)
        Store(live, v, n);
    std::vector<int> channels;
    for (int k = 1; k <= state.range(0); ++k)
        channels.push_back(k);
    int64_t points = 0;
    for (auto _ : state)
        points = TLiveCorneredHat::FromLive(live, channels, TDeviation::Oadev, 0.683).Result.Points;
    state.SetLabel("oadev, " + std::to_string(points) + " points");
}
BENCHMARK(BM_CorneredHatAsTheWindowTakesIt)->Arg(2)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// What of the hat holds the live stability's lock (and so may keep a report
// waiting): the copy of the channels' time errors, as many points as the
// window takes for that many channels.
void BM_CorneredHatCopyUnderLock(benchmark::State& state)
{
    TLiveStability live;
    live.SetSource(TLiveSource::CorneredHat);
    TZVM_ReportValues v = Values();
    for (int64_t n = 0; n < TLiveStability::HistorySlots; ++n)
        Store(live, v, n);
    std::vector<int> channels;
    for (int k = 1; k <= state.range(0); ++k)
        channels.push_back(k);
    const int64_t points = TLiveCorneredHat::PointsFor(static_cast<int>(channels.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(live.PhaseHistories(channels, points));
    state.SetLabel(std::to_string(points) + " points per channel");
}
BENCHMARK(BM_CorneredHatCopyUnderLock)->Arg(2)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

// One refresh of the stability window's Phase noise tab: 23 channels' phase
// differences at 1 ms (the new segments of 16384 points, the spectra with the
// power-law fit), once a simulated second over a run; the median and the
// worst refresh, and the memory the spectra hold. At a refresh a second, a
// refresh of T ms costs T / 10 % of a core.
void BM_PhaseNoiseRefresh23Channels(benchmark::State& state)
{
    TLiveStability live;
    TZVM_ReportValues v = Values();
    std::vector<int> channels;
    for (int k = 2; k <= 24; ++k)
        channels.push_back(k);
    TLivePhaseNoise noise;
    int64_t n = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        // A second of reports, then the refresh the window makes.
        state.PauseTiming();
        for (const int64_t end = n + 1000; n < end; ++n)
            Store(live, v, n);
        // The report thread hands the pending reports to the series when it
        // has time; that is its cost, not the window's.
        live.Idle(true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        noise.Update(live, channels, TLiveSource::PhaseDifference);
        for (const int k : channels)
            benchmark::DoNotOptimize(noise.Spectrum(k, live.NominalFrequency(k), true));
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["averages"] = static_cast<double>(noise.Averages(2));
    state.counters["MiB"] = static_cast<double>(noise.MemoryBytes()) / (1 << 20);
}
// 120 simulated seconds: 14 segments a channel.
BENCHMARK(BM_PhaseNoiseRefresh23Channels)->Unit(benchmark::kMillisecond)->Iterations(120);

} // namespace
