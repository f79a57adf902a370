#include "analysis/ModifiedAllanVariance.h"

#include "analysis/DifferenceSquares.h"

#include <cmath>
#include <vector>

namespace {

using squaresums::Load4;
using squaresums::TV4;

// Four floats widened to four doubles.
inline TV4 Load4(const float* P)
{
    float f[4];
    std::memcpy(f, P, sizeof f);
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
TTermSum StridedFromBlocks(const TPhaseSeries& Series, int64_t M, int64_t Stride)
{
    const auto x = Series.X();
    const int64_t n = Series.Size();
    const int64_t blocks = n / Stride;
    // Running sums of the block sums as hi + lo (two-sum), NaN-free: a block
    // that holds a gap is never part of a term that is used.
    std::vector<double> hi(static_cast<size_t>(blocks + 1), 0.0);
    std::vector<double> lo(static_cast<size_t>(blocks + 1), 0.0);
    double h = 0.0, l = 0.0;
    for (int64_t b = 0; b < blocks; ++b) {
        double block = 0.0;
        for (int64_t i = b * Stride; i < (b + 1) * Stride; ++i)
            block += std::isfinite(x[i]) ? x[i] : 0.0;
        const double t = h + block;
        const double bp = t - h;
        l += (h - (t - bp)) + (block - bp);
        h = t;
        hi[static_cast<size_t>(b + 1)] = h;
        lo[static_cast<size_t>(b + 1)] = l;
    }
    const int64_t r = M / Stride;
    const auto window3 = [&](int64_t b) {
        const double* h = hi.data() + b;
        const double* l = lo.data() + b;
        return squaresums::Difference<3>([h](int64_t k) { return h[k]; }, r) +
               squaresums::Difference<3>([l](int64_t k) { return l[k]; }, r);
    };
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : Series.Segments()) {
        const int64_t first = squaresums::AlignUp(s.Begin, Stride);
        const int64_t last = s.End - 3 * M + 1;
        double run = 0.0;
        int pending = 0;
        for (int64_t j = first; j < last; j += Stride) {
            const double d = window3(j / Stride);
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

ZVAM_KERNEL TTermSum ModifiedDifferenceSquares(const TPhaseSeries& Series, int64_t M, int64_t Stride)
{
    using namespace squaresums;
    if (Stride > 1 && M % Stride == 0)
        return StridedFromBlocks(Series, M, Stride);
    const TWindow w{Series.PrefixHi(), Series.PrefixLo(), M};
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : Series.Segments()) {
        const int64_t first = AlignUp(s.Begin, Stride);
        const int64_t last = s.End - 3 * M + 1;
        if (first >= last)
            continue;
        out.Terms += (last - 1 - first) / Stride + 1;
        AddSquares(
            total, first, last, Stride, [&w](int64_t j) __attribute__((always_inline)) { return w.Four(j); },
            [&w](int64_t j) __attribute__((always_inline)) { return w.One(j); });
    }
    out.SumSquares = total.Value();
    return out;
}

ZVAM_KERNEL void ModifiedDifferenceSquares(const TPhaseSeries& Series, std::span<const int64_t> Ms,
                                           std::span<TTermSum> Out)
{
    using namespace squaresums;
    const double* h = Series.PrefixHi();
    const float* l = Series.PrefixLo();
    std::vector<TCompensatedSum> totals(Ms.size());
    for (TTermSum& o : Out)
        o = TTermSum{};
    for (const TSegment& s : Series.Segments())
        SweepLags(
            s.Begin, s.End, Ms.data(), Ms.size(),
            [](int64_t M) __attribute__((always_inline)) { return 3 * M - 1; },
            [&](size_t k, int64_t First, int64_t Last) __attribute__((always_inline)) {
                const TWindow w{h, l, Ms[k]};
                Out[k].Terms += Last - First;
                AddSquares(
                    totals[k], First, Last,
                    1, [&w](int64_t j) __attribute__((always_inline)) { return w.Four(j); },
                    [&w](int64_t j) __attribute__((always_inline)) { return w.One(j); });
            });
    for (size_t k = 0; k < Ms.size(); ++k)
        Out[k].SumSquares = totals[k].Value();
}

double ModifiedAllanVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double m = static_cast<double>(M);
    return Sum.SumSquares / (2.0 * m * m * m * m * Tau0 * Tau0 * static_cast<double>(Sum.Terms));
}

double TimeVariance(const TTermSum& Sum, int64_t M, double Tau0)
{
    const double tau = static_cast<double>(M) * Tau0;
    return tau * tau / 3.0 * ModifiedAllanVariance(Sum, M, Tau0);
}
