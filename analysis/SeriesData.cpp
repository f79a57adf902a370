/*
 * Counts runs of missing (NaN) points, and trims those at a series' ends before recounting Gaps.
 */
#include "analysis/SeriesData.h"

#include <algorithm>
#include <cmath>

int64_t CountNanRuns(const std::vector<double>& values)
{
    int64_t runs = 0;
    bool inGap = false;
    for (const double v : values) {
        const bool missing = std::isnan(v);
        // A run is counted at its first NaN only, so {NaN, NaN, 1, NaN} gives 2.
        if (missing && !inGap)
            ++runs;
        inGap = missing;
    }
    return runs;
}

void TrimMissingEnds(TSeriesData& series)
{
    auto& v = series.Values;
    const auto present = [](double x) { return !std::isnan(x); };
    const auto last = std::find_if(v.rbegin(), v.rend(), present).base();
    // When every value is NaN, base() is begin, so everything goes.
    v.erase(last, v.end());
    v.erase(v.begin(), std::find_if(v.begin(), v.end(), present));
    series.Gaps = CountNanRuns(v);
}
