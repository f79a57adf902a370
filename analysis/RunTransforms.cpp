/*
 * Splits a phase series into its gap-free segments and keeps those of at least minLength points.
 * For each it removes the least-squares line, builds a real spectrum of twice the run's length,
 * and takes the lagged products R from that spectrum. WithoutLine fits on a time axis centred on
 * the run's middle, so the intercept is simply the mean.
 */
#include "analysis/RunTransforms.h"

#include <span>

namespace {

std::vector<double> WithoutLine(std::span<const double> values)
{
    const double n = static_cast<double>(values.size());
    const double tMean = (n - 1.0) / 2.0;
    double vMean = 0.0;
    for (double v : values)
        vMean += v;
    vMean /= n;
    double stv = 0.0;
    double stt = 0.0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double t = static_cast<double>(i) - tMean;
        stv += t * (values[i] - vMean);
        stt += t * t;
    }
    // For {1, 3, 5}: tMean 1, vMean 3, stv 4 and stt 2, so the slope is 2 and every residual is 0.
    // A single point has stt 0, which gives slope 0.
    const double slope = stt > 0.0 ? stv / stt : 0.0;
    std::vector<double> out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = (values[i] - vMean) - slope * (static_cast<double>(i) - tMean);
    return out;
}

} // namespace

std::vector<TRunTransform> TransformRuns(const TPhaseSeries& series, int64_t minLength)
{
    std::vector<TRunTransform> runs;
    for (const TSegment& s : series.Segments()) {
        if (s.End - s.Begin < minLength)
            continue;
        TRunTransform run;
        run.Begin = s.Begin;
        run.V = WithoutLine(
            series.X().subspan(static_cast<size_t>(s.Begin), static_cast<size_t>(s.End - s.Begin)));
        run.Spectrum = std::make_unique<TRealSpectrum>(run.V, 2 * run.V.size());
        run.R = run.Spectrum->AutoProducts(run.V.size());
        runs.push_back(std::move(run));
    }
    return runs;
}
