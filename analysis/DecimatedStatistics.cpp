#include "analysis/DecimatedStatistics.h"

#include "analysis/CompensatedSum.h"
#include "analysis/SquareSums.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int64_t kBlock = 1024;

// Sums over the values v(k), k in [0, Count), of one order, in one pass:
// shifted by the first valid value c so that the sums stay small, in blocks
// of plain arithmetic gathered into compensated totals.
struct TSums {
    int64_t N = 0;
    int64_t Pairs = 0;
    double Shift = 0.0;
    TCompensatedSum S1, S2, S11, PairSum;
};

template <class TValue>
TSums Gather(int64_t count, TValue value)
{
    TSums out;
    int64_t k = 0;
    while (k < count && !std::isfinite(value(k)))
        ++k;
    if (k == count)
        return out;
    out.Shift = value(k);
    double prev = NAN;
    while (k < count) {
        double s1 = 0.0, s2 = 0.0, s11 = 0.0, pair = 0.0;
        int64_t n = 0, pairs = 0;
        for (const int64_t end = std::min(count, k + kBlock); k < end; ++k) {
            const double u = value(k) - out.Shift;
            if (std::isfinite(u)) {
                ++n;
                s1 += u;
                s2 += u * u;
                if (std::isfinite(prev)) {
                    ++pairs;
                    s11 += prev * u;
                    pair += prev + u;
                }
            }
            prev = u;
        }
        out.N += n;
        out.Pairs += pairs;
        out.S1.Add(s1);
        out.S2.Add(s2);
        out.S11.Add(s11);
        out.PairSum.Add(pair);
    }
    return out;
}

// The same for a record without gaps, four values at a time, resumable: Feed
// takes the values [K0, K1) and carries the last one over to the next call,
// so that several factors can share one pass over the record.
struct TStream {
    TSums S;
    bool Started = false;
    double Prev = 0.0; ///< the last value fed, shifted
};

template <class TValue, class TFour>
inline __attribute__((always_inline)) void Feed(TStream& st, int64_t k0, int64_t k1, TValue value, TFour four)
{
    using squaresums::TV4;
    if (k0 >= k1)
        return;
    TSums& out = st.S;
    if (!st.Started)
        out.Shift = value(k0);
    const double c = out.Shift;
    const double first = value(k0) - c;
    if (st.Started) {
        out.S11.Add(st.Prev * first);
        out.PairSum.Add(st.Prev + first);
        ++out.Pairs;
    }
    st.Started = true;
    const TV4 cv = {c, c, c, c};
    TCompensatedSum s1Range;
    int64_t k = k0;
    // Pairs (k, k+1) inside the range need the value after the vector.
    while (k + 5 <= k1) {
        TV4 s1 = {0, 0, 0, 0}, s2 = {0, 0, 0, 0}, s11 = {0, 0, 0, 0};
        for (const int64_t end = std::min(k1, k + kBlock); k + 5 <= end; k += 4) {
            const TV4 u0 = four(k) - cv;
            const TV4 u1 = four(k + 1) - cv;
            s1 += u0;
            s2 += u0 * u0;
            s11 += u0 * u1;
        }
        s1Range.Add(((s1[0] + s1[1]) + s1[2]) + s1[3]);
        out.S2.Add(((s2[0] + s2[1]) + s2[2]) + s2[3]);
        out.S11.Add(((s11[0] + s11[1]) + s11[2]) + s11[3]);
    }
    for (; k < k1; ++k) {
        const double u = value(k) - c;
        s1Range.Add(u);
        out.S2.Add(u * u);
        if (k + 1 < k1)
            out.S11.Add(u * (value(k + 1) - c));
    }
    const double last = value(k1 - 1) - c;
    out.N += k1 - k0;
    out.Pairs += k1 - k0 - 1;
    // Inside the range every value but its first and last is in two pairs.
    out.PairSum.Add(2.0 * s1Range.Value());
    out.PairSum.Add(-first);
    out.PairSum.Add(-last);
    out.S1.Add(s1Range);
    st.Prev = last;
}

template <int D>
struct TDiff {
    const double* X;
    int64_t M;
    inline __attribute__((always_inline)) double operator()(int64_t k) const
    {
        const double* p = X + k * M;
        if constexpr (D == 0)
            return p[0];
        else if constexpr (D == 1)
            return p[M] - p[0];
        else if constexpr (D == 2)
            return (p[2 * M] - p[M]) - (p[M] - p[0]);
        else
            return (p[3 * M] - p[0]) - 3.0 * (p[2 * M] - p[M]);
    }
};

template <int D>
struct TDiff4 {
    const double* X;
    int64_t M;
    inline __attribute__((always_inline)) squaresums::TV4 operator()(int64_t k) const
    {
        using squaresums::Load4;
        using squaresums::TV4;
        if (M == 1) {
            const double* p = X + k;
            if constexpr (D == 0)
                return Load4(p);
            else if constexpr (D == 1)
                return Load4(p + 1) - Load4(p);
            else if constexpr (D == 2)
                return (Load4(p + 2) - Load4(p + 1)) - (Load4(p + 1) - Load4(p));
            else
                return (Load4(p + 3) - Load4(p)) - 3.0 * (Load4(p + 2) - Load4(p + 1));
        }
        const TDiff<D> v{X, M};
        return TV4{v(k), v(k + 1), v(k + 2), v(k + 3)};
    }
};

template <int D>
ZVAM_KERNEL TSums GatherOrder(const double* x, int64_t m, int64_t count, bool complete)
{
    if (!complete)
        return Gather(count, TDiff<D>{x, m});
    TStream st;
    Feed(st, 0, count, TDiff<D>{x, m}, TDiff4<D>{x, m});
    return st.S;
}

// Orders 0 and 1 of several short factors in one pass over a complete
// record, tile by tile: the record streams from memory once for all.
ZVAM_KERNEL void GatherShortFactors(const double* x, int64_t points, const int64_t* ms, size_t count,
                                    TStream* streams)
{
    constexpr int64_t tile = 1 << 16;
    for (int64_t t0 = 0; t0 < points; t0 += tile) {
        const int64_t t1 = std::min(points, t0 + tile);
        for (size_t f = 0; f < count; ++f) {
            const int64_t m = ms[f];
            const int64_t values = (points + m - 1) / m; // decimated points
            const int64_t k0 = (t0 + m - 1) / m;
            const int64_t k1 = (t1 + m - 1) / m;
            Feed(streams[2 * f], k0, std::min(k1, values), TDiff<0>{x, m}, TDiff4<0>{x, m});
            Feed(streams[2 * f + 1], k0, std::min(k1, values - 1), TDiff<1>{x, m}, TDiff4<1>{x, m});
        }
    }
}

} // namespace

namespace {

void Finish(TDecimatedStatistics::TOrder& o, const TSums& s)
{
    o.Done = true;
    o.N = s.N;
    if (o.N == 0)
        return;
    const double n = static_cast<double>(o.N);
    const double meanU = s.S1.Value() / n;
    o.Mean = s.Shift + meanU;
    o.SumSquares = s.S2.Value() - n * meanU * meanU;
    // sum over pairs of (u_k - mean)(u_k+1 - mean)
    o.LagProducts = s.S11.Value() - meanU * s.PairSum.Value() + static_cast<double>(s.Pairs) * meanU * meanU;
}

} // namespace

TDecimatedStatistics::TDecimatedStatistics(std::span<const double> x, int64_t m, bool complete)
    : X_(x), M_(m), Complete_(complete)
{
}

const TDecimatedStatistics::TOrder& TDecimatedStatistics::Order(int d) const
{
    TOrder& o = Orders_[static_cast<size_t>(d)];
    if (o.Done)
        return o;
    o.Done = true;
    const int64_t points = (static_cast<int64_t>(X_.size()) + M_ - 1) / M_;
    const int64_t count = points - d;
    if (count <= 0)
        return o;
    const double* x = X_.data();
    TSums s;
    switch (d) {
    case 0:
        s = GatherOrder<0>(x, M_, count, Complete_);
        break;
    case 1:
        s = GatherOrder<1>(x, M_, count, Complete_);
        break;
    case 2:
        s = GatherOrder<2>(x, M_, count, Complete_);
        break;
    default:
        s = GatherOrder<3>(x, M_, count, Complete_);
        break;
    }
    Finish(o, s);
    return o;
}

std::vector<TDecimatedStatistics> TDecimatedStatistics::ForFactors(std::span<const double> x,
                                                                   std::span<const int64_t> ms, bool complete)
{
    std::vector<TDecimatedStatistics> out;
    out.reserve(ms.size());
    for (int64_t m : ms)
        out.emplace_back(x, m, complete);
    if (!complete)
        return out;
    std::vector<int64_t> shortMs;
    std::vector<size_t> index;
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i] <= kShortFactor && (static_cast<int64_t>(x.size()) + ms[i] - 1) / ms[i] >= 2) {
            shortMs.push_back(ms[i]);
            index.push_back(i);
        }
    std::vector<TStream> streams(2 * shortMs.size());
    GatherShortFactors(x.data(), static_cast<int64_t>(x.size()), shortMs.data(), shortMs.size(),
                       streams.data());
    for (size_t f = 0; f < shortMs.size(); ++f)
        for (size_t d = 0; d < 2; ++d)
            Finish(out[index[f]].Orders_[d], streams[2 * f + d].S);
    return out;
}

std::optional<double> TDecimatedStatistics::Lag1(int d) const
{
    const TOrder& o = Order(d);
    if (o.N < 3 || !(o.SumSquares > 0.0))
        return std::nullopt;
    return o.LagProducts / o.SumSquares;
}

std::optional<double> TDecimatedStatistics::Variance(int d) const
{
    const TOrder& o = Order(d);
    if (o.N < 2)
        return std::nullopt;
    return o.SumSquares / static_cast<double>(o.N - 1);
}

std::optional<double> TDecimatedStatistics::MeanSquare(int d) const
{
    const TOrder& o = Order(d);
    if (o.N < 1)
        return std::nullopt;
    return o.SumSquares / static_cast<double>(o.N) + o.Mean * o.Mean;
}
