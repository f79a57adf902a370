/*
 * Computes MTIE over each gap-free segment and keeps the largest peak-to-peak value and the total
 * window count across segments. Mtie slides one window of m+1 points with monotonic index queues
 * held in scratch arrays sized to the longest segment. MtieOctaves instead builds window extremes
 * by doubling, overwriting hi and lo in place at each level.
 */
#include "analysis/Mtie.h"

#include "analysis/ScratchArray.h"

#include <algorithm>

TMtie Mtie(const TPhaseSeries& series, int64_t m)
{
    TMtie out;
    const auto x = series.X();
    int64_t longest = 0;
    for (const TSegment& s : series.Segments())
        longest = std::max(longest, s.End - s.Begin);
    TScratchArray<int64_t> maxQ(static_cast<size_t>(longest));
    TScratchArray<int64_t> minQ(static_cast<size_t>(longest));
    for (const TSegment& s : series.Segments()) {
        const int64_t len = s.End - s.Begin;
        // A segment shorter than m+1 points holds no full window.
        if (len < m + 1)
            continue;
        // Monotonic queues of indices: fronts hold the window's extremes.
        size_t maxHead = 0, maxTail = 0, minHead = 0, minTail = 0;
        for (int64_t i = s.Begin; i < s.End; ++i) {
            // Entries no larger than the new point can never again be the maximum, so the queue
            // stays decreasing from front to back.
            while (maxTail > maxHead && x[maxQ[maxTail - 1]] <= x[i])
                --maxTail;
            maxQ[maxTail++] = i;
            while (minTail > minHead && x[minQ[minTail - 1]] >= x[i])
                --minTail;
            minQ[minTail++] = i;
            // The window [i-m, i] holds m+1 points.
            const int64_t start = i - m;
            if (start < s.Begin)
                continue;
            // The queue is never empty here because i was just pushed; indices that left the
            // window are dropped from the front.
            while (maxQ[maxHead] < start)
                ++maxHead;
            while (minQ[minHead] < start)
                ++minHead;
            out.Value = std::max(out.Value, x[maxQ[maxHead]] - x[minQ[minHead]]);
            ++out.Windows;
        }
    }
    return out;
}

std::vector<TMtie> MtieOctaves(const TPhaseSeries& series, int levels)
{
    std::vector<TMtie> out(static_cast<size_t>(std::max(levels, 0)));
    const auto x = series.X();
    int64_t longest = 0;
    for (const TSegment& s : series.Segments())
        longest = std::max(longest, s.End - s.Begin);
    TScratchArray<double> hi(static_cast<size_t>(longest));
    TScratchArray<double> lo(static_cast<size_t>(longest));
    for (const TSegment& s : series.Segments()) {
        const int64_t len = s.End - s.Begin;
        std::copy(x.begin() + s.Begin, x.begin() + s.End, hi.begin());
        std::copy(x.begin() + s.Begin, x.begin() + s.End, lo.begin());
        // After level k, hi[i] and lo[i] are the extremes of the 2^k points
        // starting at i; the next level combines two neighbouring halves.
        int64_t valid = len;
        // Level 1 takes the maximum and minimum of x[i] and x[i+1] (factor 1); level 2 combines
        // pairs 2 apart to cover 4 points. valid then runs len-1, len-3, len-7, that is len - (2^k
        // - 1) windows.
        for (int k = 1; k <= levels; ++k) {
            const int64_t half = int64_t{1} << (k - 1);
            valid -= half;
            // The segment is too short for 2^k points, so the higher levels are skipped as well.
            if (valid <= 0)
                break;
            double best = 0.0;
            for (int64_t i = 0; i < valid; ++i) {
                hi[i] = std::max(hi[i], hi[i + half]);
                lo[i] = std::min(lo[i], lo[i + half]);
                best = std::max(best, hi[i] - lo[i]);
            }
            TMtie& o = out[static_cast<size_t>(k - 1)];
            o.Value = std::max(o.Value, best);
            o.Windows += valid;
        }
    }
    return out;
}
