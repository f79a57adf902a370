#include "analysis/Theo1Sums.h"

#include "analysis/CompensatedSum.h"
#include "analysis/RealSpectrum.h"
#include "analysis/TheoVariance.h"

#include <algorithm>
#include <span>

namespace {

// Below this many points the ends' sums are taken directly.
constexpr int64_t kDirectEnd = 256;

// sum_{l<|X|} X[l] sum_{e<|G|} G[e] X[l-e] (X before 0 is zero).
double HeadConvolution(std::span<const double> x, const std::vector<double>& g)
{
    const auto n = static_cast<int64_t>(x.size());
    const auto e = static_cast<int64_t>(g.size()) - 1;
    double total = 0.0;
    if (n <= kDirectEnd) {
        for (int64_t l = 0; l < n; ++l)
            for (int64_t k = 0; k <= std::min(e, l); ++k)
                total +=
                    x[static_cast<size_t>(l)] * g[static_cast<size_t>(k)] * x[static_cast<size_t>(l - k)];
        return total;
    }
    // V = e zeros, then X; A = G reversed: sum_k A[k] V[k+d] = (G * X)[d].
    std::vector<double> v(static_cast<size_t>(e), 0.0);
    v.insert(v.end(), x.begin(), x.end());
    std::vector<double> a(g.rbegin(), g.rend());
    const std::vector<double> conv =
        TRealSpectrum(v, v.size() + a.size()).LaggedProducts(a, static_cast<size_t>(n));
    for (int64_t l = 0; l < n; ++l)
        total += x[static_cast<size_t>(l)] * conv[static_cast<size_t>(l)];
    return total;
}

// sum_{k=1}^{h} W[k] sum_{j<k} X[j] X[j+m-2k] over kk = k - 1 in [Lo, Hi),
// j in [Lo, kk]: halves recursively, the cross part of two halves (all j
// below all k) a correlation.
double TrianglePairs(std::span<const double> x, const std::vector<double>& w, int64_t m, int64_t lo,
                     int64_t hi)
{
    if (hi - lo <= kDirectEnd) {
        double total = 0.0;
        for (int64_t kk = lo; kk < hi; ++kk) {
            const int64_t k = kk + 1;
            double s = 0.0;
            for (int64_t j = lo; j <= kk; ++j)
                s += x[static_cast<size_t>(j)] * x[static_cast<size_t>(j + m - 2 * k)];
            total += w[static_cast<size_t>(k)] * s;
        }
        return total;
    }
    const int64_t mid = lo + (hi - lo) / 2;
    double total = TrianglePairs(x, w, m, lo, mid) + TrianglePairs(x, w, m, mid, hi);
    // j in [Lo, mid), k in [mid + 1, Hi]: X[j + M - 2k] = V[j - Lo + 2 (Hi - k)],
    // V starting at Lo + M - 2 Hi.
    const auto a = x.subspan(static_cast<size_t>(lo), static_cast<size_t>(mid - lo));
    const int64_t lags = 2 * (hi - mid - 1) + 1;
    const auto v = x.subspan(static_cast<size_t>(lo + m - 2 * hi), a.size() + static_cast<size_t>(lags - 1));
    const std::vector<double> c =
        TRealSpectrum(v, a.size() + v.size()).LaggedProducts(a, static_cast<size_t>(lags));
    for (int64_t k = mid + 1; k <= hi; ++k)
        total += w[static_cast<size_t>(k)] * c[static_cast<size_t>(2 * (hi - k))];
    return total;
}

// Two of the sums over the first M points that starts running out leave,
// sum_k W[k] sum_{j<k} x_j x_{j+M-k} and sum_k W[k] sum_{j<M-k} x_j x_{j+k},
// added up (the third is TrianglePairs).
double EndSums(std::span<const double> end, const std::vector<double>& w, int64_t m)
{
    const int64_t h = m / 2;
    std::vector<double> near(static_cast<size_t>(h + 1), 0.0); // lags 1 .. h, weight W[lag]
    for (int64_t k = 1; k <= h; ++k)
        near[static_cast<size_t>(k)] = w[static_cast<size_t>(k)];
    std::vector<double> far(static_cast<size_t>(m), 0.0); // lags h .. M-1, weight W[M - lag]
    for (int64_t e = h; e < m; ++e)
        far[static_cast<size_t>(e)] = w[static_cast<size_t>(m - e)];
    return HeadConvolution(end, near) + HeadConvolution(end, far);
}

double RunSquares(const TRunTransform& run, int64_t m)
{
    const std::vector<double>& x = run.V;
    const auto n = static_cast<int64_t>(x.size());
    const int64_t h = m / 2;
    const int64_t starts = n - m;
    std::vector<double> w(static_cast<size_t>(h + 1), 0.0);
    for (int64_t k = 1; k <= h; ++k)
        w[static_cast<size_t>(k)] = 1.0 / static_cast<double>(k);
    auto at = [&](int64_t i) { return x[static_cast<size_t>(i)]; };
    auto r = [&](int64_t d) { return run.R[static_cast<size_t>(d)]; };

    TCompensatedSum outer;
    for (int64_t i = 0; i < starts; ++i) {
        const double u = at(i) + at(i + m);
        outer.Add(u * u);
    }
    std::vector<double> squares(static_cast<size_t>(n + 1), 0.0);
    for (int64_t i = 0; i < n; ++i)
        squares[static_cast<size_t>(i + 1)] = squares[static_cast<size_t>(i)] + at(i) * at(i);
    auto window = [&](int64_t first) {
        return squares[static_cast<size_t>(first + starts)] - squares[static_cast<size_t>(first)];
    };

    double weights = 0.0, inner = 0.0, lagged = 0.0, middle = 0.0;
    for (int64_t k = 1; k <= h; ++k) {
        const double wk = w[static_cast<size_t>(k)];
        weights += wk;
        inner += wk * (window(k) + window(m - k));
        lagged += wk * 2.0 * (r(k) + r(m - k));
        middle += wk * r(m - 2 * k);
    }
    const auto head = std::span<const double>(x).first(static_cast<size_t>(m));
    std::vector<double> tail(x.end() - m, x.end());
    std::reverse(tail.begin(), tail.end());
    const double crossEnds = EndSums(head, w, m) + EndSums(tail, w, m);
    const double triangleEnds = TrianglePairs(head, w, m, 0, h) + TrianglePairs(tail, w, m, 0, h);
    return weights * outer.Value() + inner - 2.0 * (lagged - crossEnds) + 2.0 * (middle - triangleEnds);
}

} // namespace

TTheo1Sums::TTheo1Sums(const TPhaseSeries& series) : Series_(series) {}

TTermSum TTheo1Sums::Squares(int64_t m) const
{
    if (m < kTransformFactor || m % 2 != 0)
        return Theo1Squares(Series_, m);
    if (!RunsDone_) {
        Runs_ = TransformRuns(Series_, kTransformFactor + 1);
        RunsDone_ = true;
    }
    TTermSum out;
    TCompensatedSum total;
    int64_t starts = 0;
    for (const TRunTransform& run : Runs_) {
        const auto n = static_cast<int64_t>(run.V.size());
        if (n <= m)
            continue;
        starts += n - m;
        total.Add(RunSquares(run, m));
    }
    out.Terms = starts * (m / 2);
    out.SumSquares = total.Value();
    return out;
}
