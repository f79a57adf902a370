// Speed of the phase-noise spectrum: 1e7 phase points at 1 ms, from the
// series in memory and from the text of a phase file in memory (read, then
// the spectrum), each repeated so that the median and the worst run show.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/PhaseSpectrum.h"
#include "analysis/PlainSeriesReader.h"

namespace {

constexpr int64_t Points = 10'000'000;

/// Random-walk FM, white FM and white PM with a frequency offset: time error
/// in seconds at tau0 = 1 ms, as a counter records an oscillator.
const TPhaseData& Record()
{
    static const TPhaseData d = [] {
        std::mt19937_64 rng(777);
        std::normal_distribution<double> g;
        TPhaseData r;
        r.Tau0 = 1e-3;
        r.X.reserve(static_cast<size_t>(Points));
        double frequency = 2e-9, time = 0.0;
        while (static_cast<int64_t>(r.X.size()) < Points) {
            frequency += 1e-15 * g(rng);
            time += (frequency + 1e-11 * g(rng)) * r.Tau0;
            r.X.push_back(time + 1e-12 * g(rng));
        }
        return r;
    }();
    return d;
}

const std::string& RecordText()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(static_cast<size_t>(Points) * 24);
        char buf[40];
        for (const double x : Record().X) {
            t.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
            t.push_back('\n');
        }
        return t;
    }();
    return text;
}

void BM_Psd_1e7_FromSeries(benchmark::State& state)
{
    const TPhaseData& data = Record();
    TSpectrumOptions options;
    options.Carrier = 1e7;
    size_t rows = 0;
    for (auto _ : state) {
        TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
        rows = s.Rows.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Psd_1e7_FromFileText(benchmark::State& state)
{
    const std::string& text = RecordText();
    TSpectrumOptions options;
    options.Carrier = 1e7;
    for (auto _ : state) {
        TPlainSeriesReader::TOptions ro;
        ro.Tau0 = 1e-3;
        TPlainSeriesReader reader(ro);
        reader.Add(text, "phase.txt", {});
        TSeriesData series = reader.Finish();
        TPhaseData data;
        data.X = std::move(series.Values);
        data.Tau0 = series.Tau0;
        TPhaseSpectrum s = ComputePhaseSpectrum(data, options);
        benchmark::DoNotOptimize(s);
    }
}

double Worst(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_Psd_1e7_FromSeries)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("worst", Worst)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Psd_1e7_FromFileText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("worst", Worst)
    ->ReportAggregatesOnly(true);
