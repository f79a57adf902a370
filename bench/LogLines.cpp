// Cost of one debug-log line (formatting and the write) and lines per second
// with one and two writer threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "diagnostics/LogUnit.h"

namespace {

TLogger& BenchLog()
{
    static TLogger log;
    static bool opened = false;
    if (!opened) {
        SetLogParams(TLogType::logCreateNew, 10485760);
        log.SetFileName("/tmp/zvam_bench_log_" + std::to_string(getpid()) + ".txt");
        opened = true;
    }
    return log;
}

void BM_LogLine(benchmark::State& state)
{
    TLogger& log = BenchLog();
    const std::string text = "GetReportThread.Execute Report=3104 12345.678901234567890123";
    for (auto _ : state)
        log.Log(text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchLog().SetFileName("");
    // Remove the files this run wrote.
    std::system(("rm -f /tmp/zvam_bench_log_" + std::to_string(getpid()) + "_*.txt").c_str());
    return 0;
}
