// Time of one display timer tick: text view and status texts plus drawing all
// pending report columns into the graph image (12 channels, height 314,
// phase-difference view). Worst case: 1001 columns pending when the graph is
// shown again; steady state: a 1 ms gate gives about 100 columns per 100 ms tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <QGuiApplication>

#include "display/DisplayUpdate.h"
#include "display/ZVM_DisplayData.h"
#include "measurement/ZVM_DataManagement.h"
#include "base/ProgramValues.h"

namespace {

/// Counter reports in phase mode at a 1 ms gate with 24 channels of about
/// 10 MHz that drift against channel 1, fed straight into the data object.
class TReportFeeder {
public:
    explicit TReportFeeder(TZVM_DataManagement& data) : data_(data) {}

    void Feed(int reports)
    {
        for (int i = 0; i < reports; ++i) {
            ++n_;
            std::string report = "0000";
            char value[40];
            for (int ch = 1; ch <= 24; ++ch) {
                const long long periods = n_ * 10000LL + ch;
                const long long frac = (n_ * ch * 7919LL) % 1000000LL * 1000000LL;
                std::snprintf(value, sizeof value, ";+%012lld.%012lld", periods, frac);
                report += value;
            }
            data_.ExtractData(report);
        }
    }

private:
    TZVM_DataManagement& data_;
    long long n_ = 0;
};

struct TTickFixture {
    TZVM_DataManagement data;
    TZVM_DisplayData source{data};
    TGraphImage graph{TGraphImage::DefaultHeight};
    TDisplayUpdate display{source, graph};
    TReportFeeder feeder{data};
    TDisplayTick tick;
    std::string status = "Command $A0";
    int leds = 0;

    TTickFixture()
    {
        ProgramValues.IntervalMs = 1;
        ProgramValues.ChannelEnabled.fill(true);
        tick.GraphShown = true;
        tick.ChannelsEntry = 0; // "    all": 12 channels drawn
        tick.ReportArrived = true;
        tick.FDICardCount = 1;
        display.UpdateLEDs = [this](int, int) { ++leds; };
        feeder.Feed(3);
        display.Tick(status, "", tick); // up to date before measuring
    }
};

void RunTicks(benchmark::State& state, int columnsPerTick)
{
    TTickFixture f;
    f.leds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.feeder.Feed(columnsPerTick);
        state.ResumeTiming();
        TDisplayTexts texts = f.display.Tick(f.status, "12:00:00", f.tick);
        benchmark::DoNotOptimize(texts);
    }
    // One LED card refresh per drawn column.
    const long long columns = f.leds;
    state.counters["columns/tick"] = static_cast<double>(columns) / static_cast<double>(state.iterations());
    state.counters["us/column"] = benchmark::Counter(
        static_cast<double>(columns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void BM_DisplayTickWorstCase1001Columns(benchmark::State& state)
{
    RunTicks(state, 1001);
}
BENCHMARK(BM_DisplayTickWorstCase1001Columns)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_DisplayTickSteady100Columns(benchmark::State& state)
{
    RunTicks(state, 100);
}
BENCHMARK(BM_DisplayTickSteady100Columns)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // Text drawing needs the GUI application; no screen is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf(
        "Display tick goals: worst case (1001 columns) <= 10 ms, steady state (100 columns) <= 2 ms\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
