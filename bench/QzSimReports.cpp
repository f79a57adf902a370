// Reports per second of the simulated counter through ZV_GetReport, as fast
// as it can make them: 24 channels in phase mode (goal: at least 500,000/s,
// so the library never limits a benchmark of the program), and the other
// report forms for comparison. With all five power-law noise types on every
// channel the goal is at least 300,000/s.

#include "qz_zvam.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void ReportsPerSecond(benchmark::State& state, const std::string& openString)
{
    const char* text = openString.c_str();
    if (ZV_OpenPortBlockingIO(&text) != 1) {
        state.SkipWithError(text ? text : "open failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const char* report = ".";
        const int result = ZV_GetReport(&report);
        benchmark::DoNotOptimize(result);
        bytes += report ? std::char_traits<char>::length(report) : 0;
    }
    ZV_ClosePort();
    state.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Phase24(benchmark::State& state)
{
    ReportsPerSecond(state, "ZVM-SIM-1 pace=max channels=24 mode=0 gate=0");
}
void BM_Frequency24(benchmark::State& state)
{
    ReportsPerSecond(state, "ZVM-SIM-1 pace=max channels=24 mode=2 gate=0");
}
void BM_PhaseDiff24(benchmark::State& state)
{
    ReportsPerSecond(state, "ZVM-SIM-1 pace=max channels=24 mode=4 gate=0");
}
void BM_Raw24(benchmark::State& state)
{
    ReportsPerSecond(state, "ZVM-SIM-1 pace=max channels=24 mode=6 gate=0");
}
void BM_Phase24WithFdi(benchmark::State& state)
{
    ReportsPerSecond(state, "ZVM-SIM-1 pace=max channels=24 fdi=4 gate=0");
}

// Every channel with white and flicker PM, white, flicker and random-walk FM.
constexpr const char* AllNoise = " wpm=1e-11 fpm=1e-11 wfm=1e-11 ffm=1e-12 rwfm=1e-13";
void BM_Phase24AllNoise(benchmark::State& state)
{
    ReportsPerSecond(state, std::string("ZVM-SIM-1 pace=max channels=24 mode=0 gate=0") + AllNoise);
}
void BM_Frequency24AllNoise(benchmark::State& state)
{
    ReportsPerSecond(state, std::string("ZVM-SIM-1 pace=max channels=24 mode=2 gate=0") + AllNoise);
}

BENCHMARK(BM_Phase24);
BENCHMARK(BM_Frequency24);
BENCHMARK(BM_PhaseDiff24);
BENCHMARK(BM_Raw24);
BENCHMARK(BM_Phase24WithFdi);
BENCHMARK(BM_Phase24AllNoise);
BENCHMARK(BM_Frequency24AllNoise);

} // namespace
