#include "analysis/PhaseSeries.h"

#include <cmath>

TPhaseSeries::TPhaseSeries(std::span<const double> x) : X_(x)
{
    const int64_t n = Size();
    int64_t i = 0;
    bool inGap = false;
    while (i < n) {
        if (!std::isfinite(X_[i])) {
            if (!inGap)
                ++GapRuns_;
            inGap = true;
            ++i;
            continue;
        }
        inGap = false;
        int64_t end = i;
        while (end < n && std::isfinite(X_[end]))
            ++end;
        Segments_.push_back({i, end});
        ValidPoints_ += end - i;
        i = end;
    }
}

const double* TPhaseSeries::PrefixHi() const
{
    if (PrefixHi_.empty())
        BuildPrefix();
    return PrefixHi_.data();
}

const float* TPhaseSeries::PrefixLo() const
{
    if (PrefixHi_.empty())
        BuildPrefix();
    return PrefixLo_.data();
}

void TPhaseSeries::BuildPrefix() const
{
    const int64_t n = Size();
    PrefixHi_ = TScratchArray<double>(static_cast<size_t>(n + 1));
    PrefixLo_ = TScratchArray<float>(static_cast<size_t>(n + 1));
    for (const TSegment& s : Segments_) {
        // Knuth's two-sum: hi runs as the plain sum, lo collects the rounding
        // error of every addition. The two chains do not wait on each other,
        // so this costs little more than a plain running sum; hi + lo is the
        // running sum to about twice double precision.
        double hi = 0.0;
        double lo = 0.0;
        for (int64_t k = s.Begin; k < s.End; ++k) {
            const double v = X_[k];
            const double t = hi + v;
            const double bp = t - hi;
            lo += (hi - (t - bp)) + (v - bp);
            hi = t;
            PrefixHi_[k + 1] = hi;
            PrefixLo_[k + 1] = static_cast<float>(lo);
        }
    }
}
