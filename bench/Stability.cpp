// Speed of the stability engine. Batch, from memory: OADEV at octave taus on
// 1e7 phase points, MDEV and TDEV on 1e7, all eight deviations at octave taus
// on 1e6; MTOTDEV, TTOTDEV, HTOTDEV and Theo1 at octave taus on 1e5 and 1e6
// (goals: 1 s and 10 s), five runs each with the median and the worst. Streaming: time per added point for
// OADEV, MDEV, TDEV and OHDEV at all octave taus of one channel, and the memory one channel holds after a
// 30-day run at a 1 ms gate (printed as counters).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/Stability.h"
#include "analysis/StreamingStability.h"

namespace {

/// White FM with a frequency offset and some white PM: time error in seconds
/// at tau0 = 1 ms, the shape of a counter's phase record.
TPhaseData Record(int64_t N)
{
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> g;
    TPhaseData d;
    d.Tau0 = 1e-3;
    d.X.resize(static_cast<size_t>(N));
    double walk = 0.0;
    for (int64_t i = 0; i < N; ++i) {
        walk += 1e-11 * d.Tau0 * g(rng);
        d.X[static_cast<size_t>(i)] = 3e-9 * d.Tau0 * static_cast<double>(i) + walk + 2e-12 * g(rng);
    }
    return d;
}

const TPhaseData& Record1e7()
{
    static const TPhaseData d = Record(10'000'000);
    return d;
}

const TPhaseData& Record1e6()
{
    static const TPhaseData d = Record(1'000'000);
    return d;
}

void Batch(benchmark::State& state, TDeviation D, const TPhaseData& Data)
{
    size_t rows = 0;
    for (auto _ : state) {
        TStabilityResult r = ComputeStability(D, Data, TTauSelection{});
        rows = r.Rows.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Oadev_Octave_1e7(benchmark::State& state)
{
    Batch(state, TDeviation::Oadev, Record1e7());
}
void BM_Mdev_Octave_1e7(benchmark::State& state)
{
    Batch(state, TDeviation::Mdev, Record1e7());
}
void BM_Tdev_Octave_1e7(benchmark::State& state)
{
    Batch(state, TDeviation::Tdev, Record1e7());
}

void BM_AllEight_Octave_1e6(benchmark::State& state)
{
    const TPhaseData& d = Record1e6();
    for (auto _ : state)
        for (TDeviation D : {TDeviation::Adev, TDeviation::Oadev, TDeviation::Mdev, TDeviation::Tdev,
                             TDeviation::Hdev, TDeviation::Ohdev, TDeviation::Totdev, TDeviation::Mtie}) {
            TStabilityResult r = ComputeStability(D, d, TTauSelection{});
            benchmark::DoNotOptimize(r);
        }
}

const TPhaseData& Record1e5()
{
    static const TPhaseData d = Record(100'000);
    return d;
}

void BM_NewDeviation_Octave(benchmark::State& state)
{
    const auto D = static_cast<TDeviation>(state.range(0));
    Batch(state, D, state.range(1) == 5 ? Record1e5() : Record1e6());
    state.SetLabel(std::string(DeviationName(D)) + (state.range(1) == 5 ? " 1e5" : " 1e6"));
}

/// One channel's live analysis: time per added point (all four deviations at
/// all octave taus are updated by each point), after a warm-up long enough
/// that every level up to 2^20 is busy. One point at a time, and in batches
/// of 1000 as the live analysis hands them over (a second at a 1 ms gate).
void BM_Streaming_AddPoint(benchmark::State& state)
{
    const TPhaseData& d = Record1e6();
    const auto batch = static_cast<size_t>(state.range(0));
    TStreamingStability live;
    live.Reset(d.Tau0);
    for (int rep = 0; rep < 4; ++rep)
        live.AddPoints(d.X.data(), d.X.size());
    size_t i = 0;
    for (auto _ : state) {
        if (batch == 1)
            live.AddPoint(d.X[i]);
        else
            live.AddPoints(d.X.data() + i, batch);
        i += batch;
        if (i + batch > d.X.size())
            i = 0;
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations() * static_cast<int64_t>(batch)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["memory_KiB"] = static_cast<double>(live.MemoryBytes()) / 1024.0;
}

void BM_Streaming_Memory30Days(benchmark::State& state)
{
    const TPhaseData& d = Record1e6();
    for (auto _ : state) {
        TStreamingStability live;
        live.Reset(1e-3);
        const size_t atReset = live.MemoryBytes();
        for (int rep = 0; rep < 30; ++rep)
            for (double x : d.X)
                live.AddPoint(x);
        state.counters["MiB_at_reset"] = static_cast<double>(atReset) / (1024.0 * 1024.0);
        state.counters["MiB_after_3e7"] = static_cast<double>(live.MemoryBytes()) / (1024.0 * 1024.0);
        TStabilityResult r = live.Snapshot(TDeviation::Mdev);
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(BM_Oadev_Octave_1e7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Mdev_Octave_1e7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Tdev_Octave_1e7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AllEight_Octave_1e6)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Each deviation at 1e5 and 1e6 points.
BENCHMARK(BM_NewDeviation_Octave)
    ->ArgsProduct({{static_cast<int>(TDeviation::Mtotdev), static_cast<int>(TDeviation::Ttotdev),
                    static_cast<int>(TDeviation::Htotdev), static_cast<int>(TDeviation::Theo1)},
                   {5, 6}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("worst",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Streaming_AddPoint)->Arg(1)->Arg(1000)->MinTime(2.0);
BENCHMARK(BM_Streaming_Memory30Days)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
