#include "analysis/TimeStampGaps.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Look-ahead of the least delay, in seconds; the stretch within which the
// steps of one gap gather (a burst hides where in it the loss was); and the
// stamps' own resolution, added to half a spacing to make a step a gap.
constexpr double Window = 2.0;
constexpr double Gather = 0.1;
constexpr double StampResolutionMs = 2.0;
// Below this a rise of the least delay is rounding, not a step of the stamps.
constexpr double RiseNoiseMs = 1e-3;

} // namespace

std::vector<int64_t> MissingFromTimeStamps(const std::vector<int64_t>& stampMs,
                                           const std::vector<int64_t>& knownMissing, double tau0)
{
    const size_t n = stampMs.size();
    std::vector<int64_t> missing(n, 0);
    if (n < 2 || !(tau0 > 0))
        return missing;
    const auto span = static_cast<size_t>(std::clamp(std::ceil(Window / tau0), 2.0, 1.0e6));
    const auto gather = static_cast<size_t>(std::clamp(std::ceil(Gather / tau0), 1.0, 1000.0));

    // Delay of each record against a clock that ticks once per spacing,
    // counting the points already known to be missing.
    // Milliseconds: exact for every gate of the counter.
    const double tauMs = tau0 * 1000.0;
    std::vector<double> delay(n);
    double known = 0;
    for (size_t j = 0; j < n; ++j) {
        if (j < knownMissing.size())
            known += static_cast<double>(knownMissing[j]);
        delay[j] = static_cast<double>(stampMs[j] - stampMs[0]) - (static_cast<double>(j) + known) * tauMs;
    }

    // Least delay (ms) from each record on, over the next span records: late
    // records and bursts do not move it, a gap lifts it for good.
    std::vector<double> ahead(n);
    std::deque<size_t> window;
    for (size_t j = n; j-- > 0;) {
        while (!window.empty() && delay[window.back()] >= delay[j])
            window.pop_back();
        window.push_back(j);
        while (window.front() > j + span)
            window.pop_front();
        ahead[j] = delay[window.front()];
    }

    // The least delay rises in steps where records were lost; the steps of
    // one loss inside a burst come a few records apart and are taken
    // together (within a tenth of a second), as one gap before the last.
    size_t first = 0, last = 0; // records of the current group of rises
    auto settle = [&] {
        const double rise = ahead[last] - ahead[first - 1];
        if (rise > 0.5 * tauMs + StampResolutionMs)
            missing[last] = static_cast<int64_t>(std::min(std::nearbyint(rise / tauMs), 9.0e15));
        first = 0;
    };
    // The last records of a log may be the first of a burst whose end never
    // came: their least delay rises without a loss, and points missing at the
    // very end would not be a gap anyway.
    const size_t end = n > gather ? n - gather : 1;
    for (size_t j = 1; j < end; ++j) {
        if (first != 0 && j > first + gather)
            settle();
        if (ahead[j] > ahead[j - 1] + RiseNoiseMs) {
            if (first == 0)
                first = j;
            last = j;
        }
    }
    if (first != 0)
        settle();
    return missing;
}
