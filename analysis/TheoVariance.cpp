#include "analysis/TheoVariance.h"

#include "analysis/AllanVariance.h"

#include <algorithm>
#include <vector>

namespace {

// Squares of (x_i + x_{i+M}) - (x_{i+k} + x_{i+M-k}) for four lags k at once
// over the starts [First, Last): the outer pair is loaded once for all four,
// which halves the loads of the lag-by-lag loop. Out[j] gets lag K + j.
ZVAM_KERNEL void FourLagSquares(const double* x, int64_t m, int64_t k, int64_t first, int64_t last,
                                TCompensatedSum* out)
{
    using namespace squaresums;
    int64_t i = first;
    while (i + 4 <= last) {
        const int64_t blockEnd = std::min(last, i + kBlock);
        // Four named accumulators: an array of them ends up on the stack.
        TV4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        const double* lo = x + k;
        const double* hi = x + m - k;
        for (; i + 4 <= blockEnd; i += 4) {
            const TV4 outer = Load4(x + i) + Load4(x + i + m);
            const TV4 t0 = outer - (Load4(lo + i) + Load4(hi + i));
            const TV4 t1 = outer - (Load4(lo + i + 1) + Load4(hi + i - 1));
            const TV4 t2 = outer - (Load4(lo + i + 2) + Load4(hi + i - 2));
            const TV4 t3 = outer - (Load4(lo + i + 3) + Load4(hi + i - 3));
            a0 += t0 * t0;
            a1 += t1 * t1;
            a2 += t2 * t2;
            a3 += t3 * t3;
        }
        const TV4* acc[4] = {&a0, &a1, &a2, &a3};
        for (int j = 0; j < 4; ++j)
            out[j].Add((((*acc[j])[0] + (*acc[j])[1]) + (*acc[j])[2]) + (*acc[j])[3]);
    }
    for (; i < last; ++i)
        for (int j = 0; j < 4; ++j) {
            const double t = (x[i] + x[i + m]) - (x[i + k + j] + x[i + m - k - j]);
            out[j].Add(t * t);
        }
}

ZVAM_KERNEL double LagSquares(const double* x, int64_t m, int64_t k, int64_t first, int64_t last)
{
    using namespace squaresums;
    TCompensatedSum sum;
    const int64_t j = m - k;
    AddSquares(
        sum, first, last, 1, [ x, k, j, m ](int64_t i) __attribute__((always_inline)) {
            return (Load4(x + i) + Load4(x + i + m)) - (Load4(x + i + k) + Load4(x + i + j));
        },
        [ x, k, j, m ](int64_t i)
            __attribute__((always_inline)) { return (x[i] + x[i + m]) - (x[i + k] + x[i + j]); });
    return sum.Value();
}

} // namespace

TTermSum Theo1Squares(const TPhaseSeries& series, int64_t m)
{
    TTermSum out;
    if (m < 2 || m % 2 != 0)
        return out;
    const double* x = series.X().data();
    const int64_t half = m / 2;
    int64_t starts = 0;
    TCompensatedSum total;
    for (const TSegment& s : series.Segments()) {
        const int64_t last = s.End - m; // exclusive bound on the start
        if (s.Begin >= last)
            continue;
        starts += last - s.Begin;
        int64_t k = 1;
        for (; k + 3 <= half; k += 4) {
            TCompensatedSum lags[4];
            FourLagSquares(x, m, k, s.Begin, last, lags);
            for (int64_t j = 0; j < 4; ++j)
                total.Add(lags[j].Value() / static_cast<double>(k + j));
        }
        for (; k <= half; ++k)
            total.Add(LagSquares(x, m, k, s.Begin, last) / static_cast<double>(k));
    }
    out.Terms = starts * half;
    out.SumSquares = total.Value();
    return out;
}

double Theo1Variance(const TTermSum& sum, int64_t m, double tau0)
{
    const double tau = static_cast<double>(m) * tau0;
    const double starts = static_cast<double>(sum.Terms) / static_cast<double>(m / 2);
    return sum.SumSquares / (0.75 * starts * tau * tau);
}

std::optional<double> TheoBiasRatio(const TPhaseSeries& series, double tau0, int64_t maxPoints)
{
    if (series.Size() > maxPoints) {
        // The ratio averages over taus from 9 tau0 to a tenth of the record
        // and changes slowly with tau: on a long record it comes from the
        // phase averaged over k points (Taylor and Howe's Fast TheoBR), where
        // the exact sums would grow with the cube of the record.
        const int64_t k = (series.Size() + maxPoints - 1) / maxPoints;
        const auto x = series.X();
        std::vector<double> averaged;
        averaged.reserve(static_cast<size_t>(series.Size() / k));
        for (int64_t b = 0; b + k <= series.Size(); b += k) {
            double sum = 0.0;
            for (int64_t i = b; i < b + k; ++i)
                sum += x[static_cast<size_t>(i)]; // a missing point leaves the block missing
            averaged.push_back(sum / static_cast<double>(k));
        }
        return TheoBiasRatio(TPhaseSeries(averaged), tau0 * static_cast<double>(k), maxPoints);
    }
    const int64_t n = series.Size() / 30 - 3; // floor(0.1 N / 3) - 3
    if (n < 0)
        return std::nullopt;
    double sum = 0.0;
    for (int64_t j = 0; j <= n; ++j) {
        const TTermSum allan = SecondDifferenceSquares(series, 9 + 3 * j, 1);
        const TTermSum theo = Theo1Squares(series, 12 + 4 * j);
        if (allan.Terms == 0 || theo.Terms == 0 || !(theo.SumSquares > 0.0))
            return std::nullopt;
        sum += AllanVariance(allan, 9 + 3 * j, tau0) / Theo1Variance(theo, 12 + 4 * j, tau0);
    }
    return sum / static_cast<double>(n + 1);
}

int64_t TheoHybridAllanLimit(int64_t points)
{
    return points / 10;
}
