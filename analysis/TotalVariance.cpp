#include "analysis/TotalVariance.h"

#include "analysis/AllanVariance.h"
#include "analysis/DifferenceSquares.h"

#include <algorithm>

TReflectedSeries::TReflectedSeries(const TPhaseSeries& series)
{
    const auto& segs = series.Segments();
    if (segs.empty())
        return;
    const int64_t first = segs.front().Begin;
    const int64_t last = segs.back().End - 1;
    Points_ = last - first + 1;
    if (Points_ < 3)
        return;
    const auto x = series.X();
    Head_ = Points_ - 2;
    Extended_ = TScratchArray<double>(static_cast<size_t>(Points_ + 2 * Head_));
    for (int64_t k = 0; k < Points_; ++k)
        Extended_[Head_ + k] = x[first + k];
    // A reflected gap stays a gap: NaN propagates through 2x - x.
    for (int64_t j = 1; j <= Head_; ++j) {
        Extended_[Head_ - j] = 2.0 * x[first] - x[first + j];
        Extended_[Head_ + Points_ - 1 + j] = 2.0 * x[last] - x[last - j];
    }
    Segments_ = TPhaseSeries(std::span<const double>(Extended_.data(), Extended_.size())).Segments();
}

ZVAM_KERNEL TTermSum TReflectedSeries::SecondDifferenceSquares(int64_t m) const
{
    TTermSum out;
    if (Points_ < 3 || m > Head_)
        return out;
    // Centre i of the original maps to Head_ + i; a term at centre c starts
    // at c - M, so the starts run over [Head_ + 1 - M, Head_ + Points_ - 1 - M).
    const int64_t startLo = Head_ + 1 - m;
    const int64_t startHi = Head_ + Points_ - 1 - m;
    TCompensatedSum total;
    for (const TSegment& s : Segments_) {
        const int64_t first = std::max(s.Begin, startLo);
        const int64_t last = std::min(s.End - 2 * m, startHi);
        if (first >= last)
            continue;
        out.Terms += last - first;
        squaresums::AddDifferenceSquares<2>(total, Extended_.data(), m, first, last, 1);
    }
    out.SumSquares = total.Value();
    return out;
}

double TotalVariance(const TTermSum& sum, int64_t m, double tau0)
{
    return AllanVariance(sum, m, tau0);
}
