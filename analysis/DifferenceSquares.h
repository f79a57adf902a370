#pragma once
// The difference estimators' one kernel: the sum of squared N-th differences
// of phase at lag m. Order 2 is the Allan family's x[i+2m] - 2x[i+m] + x[i];
// order 3 the Hadamard family's x[i+3m] - 3x[i+2m] + 3x[i+m] - x[i], which a
// linear frequency drift does not reach. Each formula is written once and
// read through a loader, so the packed and the scalar path add exactly the
// same terms.

#include "analysis/PhaseSeries.h"
#include "analysis/SquareSums.h"

#include <span>
#include <vector>

namespace squaresums {

/// The Order-th difference at lag M of the values At(0), At(M), ...; At
/// returns a double or a packed TV4, and so does the difference.
template <int Order, class TAt>
inline __attribute__((always_inline)) auto Difference(TAt at, int64_t m)
{
    static_assert(Order == 2 || Order == 3, "the estimators use second and third differences");
    if constexpr (Order == 2)
        return at(2 * m) - 2.0 * at(m) + at(0);
    else
        return (at(3 * m) - at(0)) - 3.0 * (at(2 * m) - at(m));
}

/// Squared Order-th differences of X at lag M summed over the starts
/// [First, Last) at Stride.
template <int Order>
inline __attribute__((always_inline)) void AddDifferenceSquares(TCompensatedSum& total, const double* x,
                                                                int64_t m, int64_t first, int64_t last,
                                                                int64_t stride)
{
    AddSquares(
        total, first, last, stride, [ x, m ](int64_t i) __attribute__((always_inline)) {
            return Difference<Order>(
                [ x, i ](int64_t k) __attribute__((always_inline)) { return Load4(x + i + k); }, m);
        },
        [ x, m ](int64_t i) __attribute__((always_inline)) {
            return Difference<Order>(
                [ x, i ](int64_t k) __attribute__((always_inline)) { return x[i + k]; }, m);
        });
}

/// Sum over starts that are multiples of Stride and whose span
/// [i, i + Order M] holds no gap.
template <int Order>
inline __attribute__((always_inline)) TTermSum DifferenceSquares(const TPhaseSeries& series, int64_t m,
                                                                 int64_t stride)
{
    const double* x = series.X().data();
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : series.Segments()) {
        const int64_t first = AlignUp(s.Begin, stride);
        const int64_t last = s.End - Order * m; // exclusive bound on the start index
        if (first >= last)
            continue;
        out.Terms += (last - 1 - first) / stride + 1;
        AddDifferenceSquares<Order>(total, x, m, first, last, stride);
    }
    out.SumSquares = total.Value();
    return out;
}

/// The same at stride 1 for every lag in Ms at once (Out[k] for Ms[k]),
/// sweeping the record once for all short lags.
template <int Order>
inline __attribute__((always_inline)) void
DifferenceSquares(const TPhaseSeries& series, std::span<const int64_t> ms, std::span<TTermSum> out)
{
    const double* x = series.X().data();
    std::vector<TCompensatedSum> totals(ms.size());
    for (TTermSum& o : out)
        o = TTermSum{};
    for (const TSegment& s : series.Segments())
        SweepLags(
            s.Begin, s.End, ms.data(), ms.size(),
            [](int64_t m) __attribute__((always_inline)) { return Order * m; },
            [&](size_t k, int64_t first, int64_t last) __attribute__((always_inline)) {
                out[k].Terms += last - first;
                AddDifferenceSquares<Order>(totals[k], x, ms[k], first, last, 1);
            });
    for (size_t k = 0; k < ms.size(); ++k)
        out[k].SumSquares = totals[k].Value();
}

} // namespace squaresums
