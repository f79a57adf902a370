#include "analysis/ReflectedSubsequence.h"

#include "analysis/CompensatedSum.h"
#include "analysis/RealSpectrum.h"
#include "analysis/RunTransforms.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace {

// Running sum E[0 .. 3p] of the reflected sequence (Y reversed, Y, Y reversed).
void ReflectedRunningSum(const double* y, int64_t p, double* e)
{
    e[0] = 0.0;
    for (int64_t k = 0; k < p; ++k)
        e[k + 1] = e[k] + y[p - 1 - k];
    for (int64_t k = 0; k < p; ++k)
        e[p + k + 1] = e[p + k] + y[k];
    for (int64_t k = 0; k < p; ++k)
        e[2 * p + k + 1] = e[2 * p + k] + y[p - 1 - k];
}

// The reflected 9m-point sequence is one and a half periods of the 6m-periodic
// even extension of the subsequence, and the second-difference average reads
// the same forwards and backwards, so z_i = z_{(3m - i) mod 6m}: the starts
// pair up as (i, 3m - i) in [0, 3m] and (i, 9m - i) in (3m, 6m), with the
// middle of each range its own partner when 3m is even. Half the work of the
// plain sum, the same value.
double SubsequenceSquares(const double* e, int64_t m)
{
    const int64_t p = 3 * m;
    auto z = [e, m](int64_t i) { return e[i + 3 * m] - 3.0 * (e[i + 2 * m] - e[i + m]) - e[i]; };
    const int64_t pairs = (p - 1) / 2;
    double sum = 0.0;
    for (int64_t i = 0; i <= pairs; ++i) {
        const double a = z(i);
        sum += a * a;
    }
    for (int64_t i = 1; i <= pairs; ++i) {
        const double b = z(p + i);
        sum += b * b;
    }
    sum *= 2.0;
    if (p % 2 == 0) {
        const double a = z(p / 2);
        const double b = z(p + p / 2);
        sum += a * a + b * b;
    }
    return sum;
}

// Below this subsequence length the direct sum is cheaper than the transforms.
constexpr int64_t kDirectLength = 48;

// The sum over all subsequences of one gap-free run without visiting each:
// the reflected subsequence is one period of the 6m-periodic even extension,
// so the 6m squared averages form the quadratic form y' A y with
// A_ab = 2 rho(|a - b|) + 2 rho(c(a + b + 1)), rho the autocorrelation of the
// averaging filter and c the circular distance modulo 6m. Summed over the
// windows, the Toeplitz and Hankel parts become lagged products of the whole
// run (one transform) with corrections from the first and last 3m - 1 points,
// where windows run out; the detrending adds a cross term with one fixed
// filter (another transform) and the slopes' own squares.
class TWindowSums {
public:
    explicit TWindowSums(int64_t m) : M_(m), P_(3 * m), Rho_(static_cast<size_t>(P_ + 1), 0.0)
    {
        static constexpr double w[3] = {1.0, -2.0, 1.0};
        for (int64_t d = 0; d < P_; ++d) {
            double r = 0.0;
            for (int u = 0; u < 3; ++u)
                for (int v = 0; v < 3; ++v)
                    r += w[u] * w[v] *
                         static_cast<double>(std::max<int64_t>(0, m - std::abs((u - v) * m + d)));
            Rho_[static_cast<size_t>(d)] = r;
        }
        // Phi(q): sum of phi(q), phi(q - 2), ... down to 1 or 2.
        Phi_.assign(static_cast<size_t>(2 * P_ + 2), 0.0);
        for (int64_t q = 1; q < 2 * P_ + 2; ++q) {
            const int64_t c = std::min(q, 2 * P_ - q);
            const double phi = (q < 2 * P_ && c < P_) ? 2.0 * Rho_[static_cast<size_t>(c)] : 0.0;
            Phi_[static_cast<size_t>(q)] = phi + (q >= 2 ? Phi_[static_cast<size_t>(q - 2)] : 0.0);
        }
        Ramp();
    }

    /// The sum over all windows of one run, its transform and lagged
    /// products r[d] = sum_t v_t v_{t+d} (d < the run's length) given.
    double Segment(std::span<const double> v, const TRealSpectrum& spectrum, std::span<const double> r) const;

private:
    double Rho(int64_t d) const { return d < P_ ? Rho_[static_cast<size_t>(d)] : 0.0; }
    double Phi(int64_t q) const
    {
        // Arguments stay below 2 * 3m: the longest lag is 3m - 1.
        return q <= 0 ? 0.0 : Phi_[static_cast<size_t>(q)];
    }
    void Ramp();

    int64_t M_;
    int64_t P_;
    std::vector<double> Rho_;
    std::vector<double> Phi_;
    std::vector<double> Gamma_; ///< A r, r the ramp 0 .. 3m-1
    double RampSquares_ = 0.0;  ///< r' A r
};

void TWindowSums::Ramp()
{
    const int64_t p = P_;
    std::vector<double> y(static_cast<size_t>(p));
    for (int64_t a = 0; a < p; ++a)
        y[static_cast<size_t>(a)] = static_cast<double>(a);
    std::vector<double> e(static_cast<size_t>(3 * p + 1));
    const double* E = e.data();
    ReflectedRunningSum(y.data(), p, e.data());
    // Prefix of z over the 6m starts.
    std::vector<double> zc(static_cast<size_t>(2 * p + 1), 0.0);
    RampSquares_ = 0.0;
    for (int64_t i = 0; i < 2 * p; ++i) {
        const double z = E[i + 3 * M_] - 3.0 * (E[i + 2 * M_] - E[i + M_]) - E[i];
        RampSquares_ += z * z;
        zc[static_cast<size_t>(i + 1)] = zc[static_cast<size_t>(i)] + z;
    }
    // Sum of z_i over i in (A, B], starts outside [0, 6m) contributing nothing.
    auto zsum = [&](int64_t a, int64_t b) {
        auto at = [&](int64_t k) { return zc[static_cast<size_t>(std::clamp<int64_t>(k, 0, 2 * p))]; };
        return at(b + 1) - at(a + 1);
    };
    // The gradient on the extension, folded back onto the subsequence.
    auto g = [&](int64_t j) {
        return zsum(j - M_, j) - 2.0 * zsum(j - 2 * M_, j - M_) + zsum(j - 3 * M_, j - 2 * M_);
    };
    Gamma_.resize(static_cast<size_t>(p));
    for (int64_t a = 0; a < p; ++a)
        Gamma_[static_cast<size_t>(a)] = g(p - 1 - a) + g(p + a) + g(3 * p - 1 - a);
}

double TWindowSums::Segment(std::span<const double> v, const TRealSpectrum& spectrum,
                            std::span<const double> r) const
{
    const int64_t n = static_cast<int64_t>(v.size());
    const int64_t p = P_;
    const int64_t windows = n - p + 1;
    auto weight = [](int64_t d) { return d == 0 ? 1.0 : 2.0; };

    // Interior: every pair at lag d < 3m counted as often as full windows hold it.
    double total = 0.0;
    for (int64_t d = 0; d < p; ++d) {
        const double kappa = Phi(2 * p - 1 - d) - Phi(d - 1);
        total += weight(d) * (2.0 * Rho(d) * static_cast<double>(p - d) + kappa) * r[static_cast<size_t>(d)];
    }

    // The first 3m - 1 points: windows that would start before the run.
    const size_t edge = static_cast<size_t>(p - 1);
    const std::span<const double> head = v.first(edge);
    std::vector<double> weighted(edge);
    for (int64_t k = 0; k < p - 1; ++k)
        weighted[static_cast<size_t>(k)] = static_cast<double>(p - 1 - k) * head[static_cast<size_t>(k)];
    {
        const TRealSpectrum h(head, 2 * edge);
        const std::vector<double> rw = TRealSpectrum(weighted, 2 * edge).LaggedProducts(head, edge);
        const std::vector<double> rh = h.AutoProducts(edge);
        const std::vector<double> conv = h.SelfConvolution(2 * edge - 1);
        for (int64_t d = 0; d < p - 1; ++d)
            total -= weight(d) * (2.0 * Rho(d) * rw[static_cast<size_t>(d)] +
                                  Phi(2 * p - 1 - d) * rh[static_cast<size_t>(d)]);
        for (size_t s = 0; s < conv.size(); ++s)
            total += Phi(static_cast<int64_t>(s) + 1) * conv[s];
    }
    // The last 3m - 1 points: windows that would start after the last one.
    const std::span<const double> tail = v.subspan(static_cast<size_t>(windows));
    for (int64_t k = 0; k < p - 1; ++k)
        weighted[static_cast<size_t>(k)] = static_cast<double>(k + 1) * tail[static_cast<size_t>(k)];
    {
        const TRealSpectrum t(tail, 2 * edge);
        const std::vector<double> rw = t.LaggedProducts(weighted, edge);
        const std::vector<double> rt = t.AutoProducts(edge);
        const std::vector<double> conv = t.SelfConvolution(2 * edge - 1);
        for (int64_t d = 0; d < p - 1; ++d)
            total -= weight(d) *
                     (2.0 * Rho(d) * rw[static_cast<size_t>(d)] - Phi(d - 1) * rt[static_cast<size_t>(d)]);
        for (size_t s = 0; s < conv.size(); ++s)
            total -= Phi(static_cast<int64_t>(s) + 1) * conv[s];
    }

    // Detrending: each window's slope from its half means.
    const int64_t h = p / 2;
    const double scale = 1.0 / (static_cast<double>(h) * static_cast<double>(p - h));
    std::vector<double> prefix(static_cast<size_t>(n + 1), 0.0);
    for (int64_t i = 0; i < n; ++i)
        prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + v[static_cast<size_t>(i)];
    const std::vector<double> cross = spectrum.LaggedProducts(Gamma_, static_cast<size_t>(windows));
    double slopeCross = 0.0;
    double slopeSquares = 0.0;
    for (int64_t w = 0; w < windows; ++w) {
        const auto at = [&](int64_t k) { return prefix[static_cast<size_t>(w + k)]; };
        const double slope = ((at(p) - at(p - h)) - (at(h) - at(0))) * scale;
        slopeCross += slope * cross[static_cast<size_t>(w)];
        slopeSquares += slope * slope;
    }
    return total - 2.0 * slopeCross + RampSquares_ * slopeSquares;
}

} // namespace

TReflectedSubsequences::TReflectedSubsequences(const TPhaseSeries& series) : Series_(series) {}

TReflectedSubsequences::~TReflectedSubsequences() = default;

const std::vector<TRunTransform>& TReflectedSubsequences::Runs() const
{
    if (!RunsDone_) {
        Runs_ = TransformRuns(Series_, 1);
        RunsDone_ = true;
    }
    return Runs_;
}

TTermSum TReflectedSubsequences::Squares(int64_t m) const
{
    if (m < 1)
        return {};
    if (3 * m <= kDirectLength)
        return ReflectedSubsequenceSquaresDirect(Series_, m);
    TTermSum out;
    std::optional<TWindowSums> sums;
    const double mm = static_cast<double>(m);
    TCompensatedSum total;
    for (const TRunTransform& run : Runs()) {
        const int64_t windows = static_cast<int64_t>(run.V.size()) - 3 * m + 1;
        if (windows < 1)
            continue;
        if (!sums)
            sums.emplace(m);
        total.Add(sums->Segment(run.V, *run.Spectrum, run.R) / (mm * mm * 6.0 * mm));
        out.Terms += windows;
    }
    out.SumSquares = total.Value();
    return out;
}

TTermSum ReflectedSubsequenceSquaresDirect(const TPhaseSeries& series, int64_t m)
{
    TTermSum out;
    if (m < 1)
        return out;
    const int64_t p = 3 * m;
    const double* v = series.X().data();
    // Running sum of the 9m-point extension; the detrended subsequence's own
    // running sum is enough to fill all three parts of it.
    std::vector<double> y(static_cast<size_t>(p));
    std::vector<double> e(static_cast<size_t>(3 * p + 1));
    // Halves of the subsequence: for odd 3m the middle point belongs to neither.
    const int64_t h = p / 2;
    const double span = static_cast<double>(p - h);
    TCompensatedSum total;
    for (const TSegment& s : series.Segments())
        for (int64_t n = s.Begin; n + p <= s.End; ++n) {
            const double* w = v + n;
            double first = 0.0;
            double last = 0.0;
            for (int64_t k = 0; k < h; ++k) {
                first += w[k] - w[0];
                last += w[p - h + k] - w[0];
            }
            const double slope = (last - first) / (static_cast<double>(h) * span);
            for (int64_t k = 0; k < p; ++k)
                y[static_cast<size_t>(k)] = (w[k] - w[0]) - slope * static_cast<double>(k);
            ReflectedRunningSum(y.data(), p, e.data());
            const double mm = static_cast<double>(m);
            total.Add(SubsequenceSquares(e.data(), m) / (mm * mm * 6.0 * mm));
            ++out.Terms;
        }
    out.SumSquares = total.Value();
    return out;
}
