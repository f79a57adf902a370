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
inline __attribute__((always_inline)) auto Difference(TAt At, int64_t M)
{
    static_assert(Order == 2 || Order == 3, "the estimators use second and third differences");
    if constexpr (Order == 2)
        return At(2 * M) - 2.0 * At(M) + At(0);
    else
        return (At(3 * M) - At(0)) - 3.0 * (At(2 * M) - At(M));
}

/// Squared Order-th differences of X at lag M summed over the starts
/// [First, Last) at Stride.
template <int Order>
inline __attribute__((always_inline)) void AddDifferenceSquares(TCompensatedSum& Total, const double* X,
                                                                int64_t M, int64_t First, int64_t Last,
                                                                int64_t Stride)
{
    AddSquares(
        Total, First, Last, Stride, [ X, M ](int64_t i) __attribute__((always_inline)) {
            return Difference<Order>(
                [ X, i ](int64_t k) __attribute__((always_inline)) { return Load4(X + i + k); }, M);
        },
        [ X, M ](int64_t i) __attribute__((always_inline)) {
            return Difference<Order>(
                [ X, i ](int64_t k) __attribute__((always_inline)) { return X[i + k]; }, M);
        });
}

/// Sum over starts that are multiples of Stride and whose span
/// [i, i + Order M] holds no gap.
template <int Order>
inline __attribute__((always_inline)) TTermSum DifferenceSquares(const TPhaseSeries& Series, int64_t M,
                                                                 int64_t Stride)
{
    const double* x = Series.X().data();
    TCompensatedSum total;
    TTermSum out;
    for (const TSegment& s : Series.Segments()) {
        const int64_t first = AlignUp(s.Begin, Stride);
        const int64_t last = s.End - Order * M; // exclusive bound on the start index
        if (first >= last)
            continue;
        out.Terms += (last - 1 - first) / Stride + 1;
        AddDifferenceSquares<Order>(total, x, M, first, last, Stride);
    }
    out.SumSquares = total.Value();
    return out;
}

/// The same at stride 1 for every lag in Ms at once (Out[k] for Ms[k]),
/// sweeping the record once for all short lags.
template <int Order>
inline __attribute__((always_inline)) void
DifferenceSquares(const TPhaseSeries& Series, std::span<const int64_t> Ms, std::span<TTermSum> Out)
{
    const double* x = Series.X().data();
    std::vector<TCompensatedSum> totals(Ms.size());
    for (TTermSum& o : Out)
        o = TTermSum{};
    for (const TSegment& s : Series.Segments())
        SweepLags(
            s.Begin, s.End, Ms.data(), Ms.size(),
            [](int64_t M) __attribute__((always_inline)) { return Order * M; },
            [&](size_t k, int64_t First, int64_t Last) __attribute__((always_inline)) {
                Out[k].Terms += Last - First;
                AddDifferenceSquares<Order>(totals[k], x, Ms[k], First, Last, 1);
            });
    for (size_t k = 0; k < Ms.size(); ++k)
        Out[k].SumSquares = totals[k].Value();
}

} // namespace squaresums
