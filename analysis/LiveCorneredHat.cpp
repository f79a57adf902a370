/*
 * Builds the live N-cornered hat. PointsFor divides a fixed budget of pair points among the source
 * pairs. FromLive picks that many recent slots, copies the channels' time errors from the live
 * stability and names the channels. Compute checks the deviation and the channel count, then runs
 * the hat over octave taus with the time base as an extra source. It returns every failure as a
 * Why text instead of an exception.
 */
#include "analysis/LiveCorneredHat.h"

#include "analysis/LiveStability.h"

#include <algorithm>
#include <stdexcept>

namespace {

TLiveHat WhyNot(TDeviation d, std::string why)
{
    TLiveHat out;
    out.Result.Deviation = d;
    out.Why = std::move(why);
    return out;
}

} // namespace

TLiveHat TLiveCorneredHat::Compute(TDeviation d, const std::vector<TPhaseData>& phases,
                                   const std::vector<std::string>& names, double cf)
{
    if (d != TDeviation::Oadev && d != TDeviation::Mdev && d != TDeviation::Tdev)
        return WhyNot(d, "the N-cornered hat is computed for OADEV, MDEV and TDEV only");
    // Two channels plus the time base make the three sources the hat needs.
    if (phases.size() < 2)
        return WhyNot(d, "the N-cornered hat needs at least three sources: check at least two channels "
                         "(the time base is the third)");
    TLiveHat out;
    try {
        out.Result = ComputeCorneredHat(d, phases, names, true, TimeBaseName,
                                        TTauSelection{TTauSpacing::Octave, {}}, cf);
    } catch (const std::exception& e) {
        return WhyNot(d, std::string("no N-cornered hat: ") + e.what());
    }
    // No sources, or a first source with no rows, means no tau had enough points yet. The sources
    // are cleared, so the caller sees only Why.
    if (out.Result.Sources.empty() || out.Result.Sources.front().Rows.empty()) {
        out.Result.Sources.clear();
        out.Why = "too few points yet for the N-cornered hat";
    }
    return out;
}

int64_t TLiveCorneredHat::PointsFor(int channels)
{
    // With 24 channels there are 25 sources and 300 pairs, so 8192 points. The max keeps zero
    // channels, which give zero pairs, from dividing by zero.
    const int64_t sources = channels + 1;
    const int64_t pairs = std::max<int64_t>(1, sources * (sources - 1) / 2);
    return std::clamp<int64_t>(PairPointBudget / pairs, 1, TLiveStability::HistorySlots);
}

TLiveHat TLiveCorneredHat::FromLive(const TLiveStability& live, const std::vector<int>& channels,
                                    TDeviation d, double cf, int64_t slots)
{
    // Empty inputs let Compute give the same message as the manual path.
    if (channels.size() < 2)
        return Compute(d, {}, {}, cf);
    // A short copy under the live stability's lock; the hat runs without it.
    const int64_t points = slots > 0 ? slots : PointsFor(static_cast<int>(channels.size()));
    std::vector<TPhaseData> phases = live.PhaseHistories(channels, points);
    // An empty copy during a run is reported as a mode without phase against the time base.
    if (phases.empty())
        return WhyNot(d, live.Run().Running ? "this report mode gives no phase against the time base"
                                            : "waiting for reports");
    std::vector<std::string> names;
    names.reserve(channels.size());
    for (int k : channels)
        names.push_back("Ch " + std::to_string(k));
    return Compute(d, phases, names, cf);
}
