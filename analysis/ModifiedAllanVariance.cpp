#include "analysis/ModifiedAllanVariance.h"

#include "analysis/DifferenceSquares.h"

#include <cmath>
#include <vector>

namespace {

using squaresums::Load4;
using squaresums::TV4;

// Four floats widened to four doubles.
inline TV4 Load4(const float* p)
{
    float f[4];
    std::memcpy(f, p, sizeof f);
    return TV4{f[0], f[1], f[2], f[3]};
}

// The window sum of second differences starting at j: a third difference of
// the running sum. The high parts differ by no more than the window sums, so
// their differences are exact to the precision of x; the low parts add the
// bits the running sum dropped.
struct TWindow {
    const double* H;
    const float* L;
    int64_t M;
    inline __attribute__((always_inline)) TV4 Four(int64_t j) const
    {
        using squaresums::Difference;
        return Difference<3>(
                   [ this, j ](int64_t k) __attribute__((always_inline)) { return Load4(H + j + k); }, M) +
               Difference<3>(
                   [ this, j ](int64_t k) __attribute__((always_inline)) { return Load4(L + j + k); }, M);
    }
    inline __attribute__((always_inline)) double One(int64_t j) const
    {
        using squaresums::Difference;
        return Difference<3>(
                   [ this, j ](int64_t k) __attribute__((always_inline)) { return H[j + k]; }, M) +
               Difference<3>(
                   [ this, j ](int64_t k)
                       __attribute__((always_inline)) { return static_cast<double>(L[j + k]); },
                   M);
    }
};

} // namespace

namespace {

// At a stride s > 1 every window the terms need starts at a multiple of s,
// so it is a sum of whole s-point blocks: running sums over the block sums
// (N / s of them) serve instead of running sums over every point.
TTermSum StridedFromBlocks(const TPhaseSeries& series, int64_t m, int64_t stride)
{
    const auto x = series.X();
    const int64_t n = series.Size();
    const int64_t blocks = n / stride;
    // Running sums of the block sums as hi + lo (two-sum), NaN-free: a block
    // that holds a gap is never part of a term that is used.
    std::vector<double> hi(static_cast<size_t>(blocks + 1), 0.0);
    std::vector<double> lo(static_cast<size_t>(blocks + 1), 0.0);
    double h = 0.0, l = 0.0;
    for (int64_t b = 0; b < blocks; ++b) {
        double block = 0.0;
        for (int64_t i = b * stride; i < (b + 1) * stride; ++i)
            block += std::isfinite(x[i]) ? x[i] : 0.0;
        const double t = h + block;
        const double bp = t - h;
        l += (h - (t - bp)) + (block - bp);
        h = t;
        hi[static_cast<size_t>(b + 1)] = h;
        lo[static_cast<size_t>(b + 1)] = l;
    }
    const int64_t r = m / stride;
    const auto window3 = [&](int64_t b) {
        const double* hiAt = hi.data() + b;
        const double* loAt = lo.data() + b;
        return squaresums::Difference<3>([hiAt](int64_t k) { return hiAt[k]; }, r) +
               squaresums::Difference<3>([loAt](int64_t k) { return loAt[k]; }, r);
    };
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : series.Segments()) {
        const int64_t first = squaresums::AlignUp(s.Begin, stride);
        const int64_t last = s.End - 3 * m + 1;
        double run = 0.0;
        int pending = 0;
        for (int64_t j = first; j < last; j += stride) {
            const double d = window3(j / stride);
            run += d * d;
            ++out.Terms;
            if (++pending == squaresums::kBlock) {
                total.Add(run);
                run = 0.0;
                pending = 0;
            }
        }
        total.Add(run);
    }
    out.SumSquares = total.Value();
    return out;
}

} // namespace

ZVAM_KERNEL TTermSum ModifiedDifferenceSquares(const TPhaseSeries& series, int64_t m, int64_t stride)
{
    using namespace squaresums;
    if (stride > 1 && m % stride == 0)
        return StridedFromBlocks(series, m, stride);
    const TWindow w{series.PrefixHi(), series.PrefixLo(), m};
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : series.Segments()) {
        const int64_t first = AlignUp(s.Begin, stride);
        const int64_t last = s.End - 3 * m + 1;
        if (first >= last)
            continue;
        out.Terms += (last - 1 - first) / stride + 1;
        AddSquares(
            total, first, last, stride, [&w](int64_t j) __attribute__((always_inline)) { return w.Four(j); },
            [&w](int64_t j) __attribute__((always_inline)) { return w.One(j); });
    }
    out.SumSquares = total.Value();
    return out;
}

ZVAM_KERNEL void ModifiedDifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms,
                                           std::span<TTermSum> out)
{
    using namespace squaresums;
    const double* h = series.PrefixHi();
    const float* l = series.PrefixLo();
    std::vector<TCompensatedSum> totals(ms.size());
    for (TTermSum& o : out)
        o = TTermSum{};
    for (const TSegment& s : series.Segments())
        SweepLags(
            s.Begin, s.End, ms.data(), ms.size(),
            [](int64_t m) __attribute__((always_inline)) { return 3 * m - 1; },
            [&](size_t k, int64_t first, int64_t last) __attribute__((always_inline)) {
                const TWindow w{h, l, ms[k]};
                out[k].Terms += last - first;
                AddSquares(
                    totals[k], first, last,
                    1, [&w](int64_t j) __attribute__((always_inline)) { return w.Four(j); },
                    [&w](int64_t j) __attribute__((always_inline)) { return w.One(j); });
            });
    for (size_t k = 0; k < ms.size(); ++k)
        out[k].SumSquares = totals[k].Value();
}

double ModifiedAllanVariance(const TTermSum& sum, int64_t factor, double tau0)
{
    const double m = static_cast<double>(factor);
    return sum.SumSquares / (2.0 * m * m * m * m * tau0 * tau0 * static_cast<double>(sum.Terms));
}

double TimeVariance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    return tau * tau / 3.0 * ModifiedAllanVariance(sum, m, tau0);
}
