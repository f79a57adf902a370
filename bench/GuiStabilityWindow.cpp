// The stability window with 24 traces (all channels, phase against the time
// base) after 2e5 reports of 24 channels at a 1 ms gate: its refresh (the
// snapshots, the plot's data, the table), the plot's repaint (goal: at most
// 5 ms) and the whole window's paint, all offscreen; and one second of the
// live analysis at a 1 ms gate with the window open: 1000 reports stored
// plus one refresh and repaint, whose time is the share of a core it takes.
// The same refresh with the N-cornered hat of all 24 channels and the time
// base as the source.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <qcustomplot.h>

#include "analysis/LiveStability.h"
#include "analysis/ui/SigmaTauPlot.h"
#include "base/ZV_Settings.h"
#include "display/ui/FormStability.h"

#include <memory>
#include <string>

namespace {

struct TWindowFixture {
    TZVSettings settings;
    TLiveStability live;
    TFormStability form{settings};
    TZVM_ReportValues values;
    int64_t n = 0;

    explicit TWindowFixture(int source = 1)
    {
        values.Mode = 0;
        values.IntervalMs = 1;
        values.Channels = 24;
        form.ComboSource->setCurrentIndex(source); // 1: phase against the time base, 24 traces
        for (int k = 1; k <= 24; ++k)
            form.CheckChannel[static_cast<size_t>(k)]->setChecked(true);
        form.resize(860, 720);
        form.SetLive(&live);
        Feed(200000);
        form.show();
        QApplication::processEvents();
    }
    void Feed(int reports)
    {
        for (int i = 0; i < reports; ++i, ++n) {
            for (int k = 1; k <= 24; ++k)
                values.Ch[static_cast<size_t>(k)].Phase = {
                    n * (10000 + k),
                    0.25 + 1e-4 * static_cast<double>((n * 7919 + k * 104729) % 1000) / 1000.0};
            live.ReportStored(values);
        }
        live.Idle(true); // the report thread's hand-over of the last batch
    }
};

TWindowFixture* fixture = nullptr;
TWindowFixture* hatFixture = nullptr;

// What the timer does once a second: snapshots, plot data, table, status.
void BM_RefreshSnapshots24Traces(benchmark::State& state)
{
    for (auto _ : state)
        fixture->form.Refresh();
    state.SetLabel(std::to_string(fixture->form.Plot->TraceCount()) + " traces");
}
BENCHMARK(BM_RefreshSnapshots24Traces)->Unit(benchmark::kMillisecond);

// The plot's repaint with 24 traces, markers, error bars and legend.
void BM_ReplotPlot24Traces(benchmark::State& state)
{
    fixture->form.Refresh();
    QCustomPlot* plot = fixture->form.Plot->Plot();
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
    state.SetLabel(std::to_string(plot->graphCount()) + " traces");
}
BENCHMARK(BM_ReplotPlot24Traces)->Unit(benchmark::kMillisecond);

// The whole window painted (plot, table, controls).
void BM_RepaintWindow(benchmark::State& state)
{
    fixture->form.Refresh();
    for (auto _ : state)
        fixture->form.repaint();
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond);

// One second at a 1 ms gate: 1000 reports into the analysis, then the
// window's refresh and repaint. Its time per second is its share of a core.
void BM_OneSecondAt1msWithWindow(benchmark::State& state)
{
    QCustomPlot* plot = fixture->form.Plot->Plot();
    for (auto _ : state) {
        fixture->Feed(1000);
        fixture->form.Refresh();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.SetLabel(std::to_string(fixture->live.MemoryBytes() >> 20) + " MiB held by the analysis");
}
BENCHMARK(BM_OneSecondAt1msWithWindow)->Unit(benchmark::kMillisecond);

// The timer's refresh with the hat of 24 channels and the time base: the
// copy of their time errors, 300 pair deviations, the traces and table.
void BM_RefreshCorneredHat24Channels(benchmark::State& state)
{
    for (auto _ : state)
        hatFixture->form.Refresh();
    state.SetLabel(std::to_string(hatFixture->form.Plot->TraceCount()) + " traces");
}
BENCHMARK(BM_RefreshCorneredHat24Channels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto f = std::make_unique<TWindowFixture>();
    fixture = f.get();
    auto hat = std::make_unique<TWindowFixture>(2);
    hatFixture = hat.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hat.reset();
    f.reset();
    return 0;
}
