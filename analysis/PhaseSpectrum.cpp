#include "analysis/PhaseSpectrum.h"

#include "analysis/ChiSquared.h"
#include "analysis/NormalEquations.h"
#include "analysis/WelchSpectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// Correlation of the periodograms of white noise under the Hann window:
// of two segments half a segment apart ((sum w(n) w(n + L/2) / sum w^2)^2
// = (1/3)^2), and of neighbouring bins of one segment, one and two apart
// ((2/3)^2 and (1/6)^2, from the window's squares' Fourier coefficients).
constexpr double OverlapCorrelation = 1.0 / 9.0;
constexpr double NeighbourCorrelation[] = {4.0 / 9.0, 1.0 / 36.0};

// Welch's degrees of freedom of K averaged half-overlapping segments.
double SegmentDof(int64_t k)
{
    const auto kk = static_cast<double>(k);
    return 2.0 * kk / (1.0 + 2.0 * OverlapCorrelation * (kk - 1.0) / kk);
}

// The same for the mean of M neighbouring bins, each with Dof degrees.
double MergedDof(double dof, int64_t m)
{
    const auto mm = static_cast<double>(m);
    double sum = 1.0;
    for (int64_t d = 1; d < m && d <= 2; ++d)
        sum += 2.0 * (1.0 - static_cast<double>(d) / mm) * NeighbourCorrelation[d - 1];
    return dof * mm / sum;
}

// Least-squares polynomial of Degree (1 or 2) through the present points,
// subtracted; t centred and scaled to +-1 keeps the normal equations sound.
void RemovePolynomial(std::vector<double>& x, int degree)
{
    const auto size = static_cast<double>(x.size());
    const double half = std::max(1.0, 0.5 * (size - 1.0));
    auto t = [&](size_t i) { return (static_cast<double>(i) - half) / half; };
    std::array<std::array<double, 6>, 5> m{};
    const int n = degree + 1;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]))
            continue;
        const double ti = t(i);
        const double p[3] = {1.0, ti, ti * ti};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                m[r][c] += p[r] * p[c];
            m[r][n] += p[r] * x[i];
        }
    }
    if (!SolveNormalEquations(m, n))
        return; // too few points to fit; nothing is removed
    double coef[3] = {};
    for (int r = 0; r < n; ++r)
        coef[r] = m[r][n];
    for (size_t i = 0; i < x.size(); ++i) {
        const double ti = t(i);
        x[i] -= coef[0] + coef[1] * ti + coef[2] * ti * ti;
    }
}

} // namespace

TImpliedAdev ImpliedAdev(const TPhaseSpectrum& spectrum, double tau, double cf)
{
    TImpliedAdev a;
    const double avar = ImpliedAllanVariance(spectrum.Fit.H, tau, spectrum.Tau0);
    if (!(avar > 0))
        return a;
    a.Adev = std::sqrt(avar);
    // Half the relative spread of the variance is that of the deviation; a
    // chi-squared of one degree of freedom is the square of a normal.
    const double relative = 0.5 * ImpliedAllanVarianceSpread(spectrum.Fit, tau, spectrum.Tau0) / avar;
    const double z = std::sqrt(ChiSquaredQuantile(cf, 1.0));
    a.Min = a.Adev * std::exp(-z * relative);
    a.Max = a.Adev * std::exp(z * relative);
    return a;
}

double DbcPerHz(double sphi)
{
    return 10.0 * std::log10(0.5 * sphi);
}

std::vector<TSpectrumRow> LogSpacedRows(const TLinearSpectrum& spectrum, int binsPerDecade, double carrier,
                                        double cf)
{
    std::vector<TSpectrumRow> rows;
    if (spectrum.Averages == 0 || spectrum.Sx.size() < 4 || binsPerDecade < 1)
        return rows;
    const double segmentDof = SegmentDof(spectrum.Averages);
    const double twoPi = 2.0 * std::numbers::pi;
    // The last bin (Nyquist) is real and has half the degrees of freedom;
    // it is left out with bin 0.
    const auto last = static_cast<int64_t>(spectrum.Sx.size()) - 2;
    auto rowOf = [&](int64_t k) {
        return std::lround(binsPerDecade * std::log10(static_cast<double>(k) * spectrum.Df));
    };
    for (int64_t k = 2; k <= last;) {
        // The row's last bin from its upper edge, then made exact against
        // the rounding of the logarithm (a million bins want no log each).
        const long row = rowOf(k);
        const double edge = std::pow(10.0, (static_cast<double>(row) + 0.5) / binsPerDecade) / spectrum.Df;
        int64_t end = std::clamp<int64_t>(static_cast<int64_t>(edge), k, last);
        while (end + 1 <= last && rowOf(end + 1) == row)
            ++end;
        while (end > k && rowOf(end) != row)
            --end;
        TSpectrumRow r;
        r.FirstBin = k;
        r.LastBin = end;
        const int64_t m = end - k + 1;
        double f = 0.0, sx = 0.0, sy = 0.0;
        for (int64_t b = k; b <= end; ++b) {
            const double fb = static_cast<double>(b) * spectrum.Df;
            const double s = spectrum.Sx[static_cast<size_t>(b)];
            f += fb;
            sx += s;
            sy += twoPi * twoPi * fb * fb * s;
        }
        const auto mm = static_cast<double>(m);
        r.F = f / mm;
        r.Sx = sx / mm;
        r.Sy = sy / mm;
        if (carrier > 0) {
            r.Sphi = twoPi * twoPi * carrier * carrier * r.Sx;
            r.Lf = DbcPerHz(*r.Sphi);
        }
        r.N = spectrum.Averages * m;
        r.Dof = MergedDof(segmentDof, m);
        // nu S / chi^2 bounds the true density: the upper quantile gives
        // the low limit.
        r.Low = r.Dof / Stable32ChiSquaredQuantile(0.5 * (1.0 + cf), r.Dof);
        r.High = r.Dof / Stable32ChiSquaredQuantile(0.5 * (1.0 - cf), r.Dof);
        r.Shapes = PowerLawShapes(k, end, spectrum.Df, spectrum.Tau0);
        rows.push_back(r);
        k = end + 1;
    }
    return rows;
}

TPowerLawFit FitRows(const std::vector<TSpectrumRow>& rows)
{
    std::vector<double> sy, dof;
    std::vector<TPowerLawLevels> shapes;
    for (const TSpectrumRow& r : rows) {
        sy.push_back(r.Sy);
        shapes.push_back(r.Shapes);
        dof.push_back(r.Dof);
    }
    return FitPowerLaw(sy, shapes, dof);
}

TPhaseSpectrum ComputePhaseSpectrum(const TPhaseData& data, const TSpectrumOptions& options)
{
    if (!(data.Tau0 > 0) || !std::isfinite(data.Tau0))
        throw std::invalid_argument("tau0 must be positive");
    TPhaseSpectrum result;
    result.Tau0 = data.Tau0;
    result.Points = static_cast<int64_t>(data.X.size());
    result.Gaps = data.Gaps;
    result.Carrier = options.Carrier;
    result.Cf = options.Cf;

    const std::vector<double>* x = &data.X;
    std::vector<double> detrended;
    if (options.Remove != TSpectrumOptions::TRemove::None) {
        detrended = data.X;
        RemovePolynomial(detrended, options.Remove == TSpectrumOptions::TRemove::Drift ? 2 : 1);
        x = &detrended;
    }
    int64_t length = options.SegmentLength;
    if (length == 0) {
        length = ChooseSegmentLength(*x);
        if (length == 0)
            throw std::invalid_argument(std::to_string(x->size()) +
                                        " points are too few for a spectrum (at least 8)");
    } else if (length < 8 || length % 2 != 0 || length > result.Points) {
        throw std::invalid_argument("segment length " + std::to_string(length) +
                                    ": it must be even, at least 8 and at most the " +
                                    std::to_string(result.Points) + " points");
    }
    const TLinearSpectrum linear = ComputeWelchSpectrum(*x, data.Tau0, length);
    result.SegmentLength = length;
    result.Averages = linear.Averages;
    result.Skipped = linear.Skipped;
    if (linear.Averages == 0)
        throw std::invalid_argument("every segment of " + std::to_string(length) +
                                    " points holds a gap; no spectrum (try a shorter segment)");
    if (linear.Skipped > 0)
        result.Notes.push_back(std::to_string(linear.Skipped) + " of " +
                               std::to_string(linear.Skipped + linear.Averages) +
                               " segments held a gap and were left out");
    result.Rows = LogSpacedRows(linear, options.BinsPerDecade, options.Carrier, options.Cf);
    result.Fit = FitRows(result.Rows);
    result.H = result.Fit.H;
    return result;
}
