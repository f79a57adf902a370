#include "analysis/LiveCorneredHat.h"

#include "analysis/LiveStability.h"

#include <algorithm>
#include <stdexcept>

namespace {

TLiveHat WhyNot(TDeviation D, std::string Why)
{
    TLiveHat out;
    out.Result.Deviation = D;
    out.Why = std::move(Why);
    return out;
}

} // namespace

TLiveHat TLiveCorneredHat::Compute(TDeviation D, const std::vector<TPhaseData>& Phases,
                                   const std::vector<std::string>& Names, double Cf)
{
    if (D != TDeviation::Oadev && D != TDeviation::Mdev && D != TDeviation::Tdev)
        return WhyNot(D, "the N-cornered hat is computed for OADEV, MDEV and TDEV only");
    if (Phases.size() < 2)
        return WhyNot(D, "the N-cornered hat needs at least three sources: check at least two channels "
                         "(the time base is the third)");
    TLiveHat out;
    try {
        out.Result = ComputeCorneredHat(D, Phases, Names, true, TimeBaseName,
                                        TTauSelection{TTauSpacing::Octave, {}}, Cf);
    } catch (const std::exception& e) {
        return WhyNot(D, std::string("no N-cornered hat: ") + e.what());
    }
    if (out.Result.Sources.empty() || out.Result.Sources.front().Rows.empty()) {
        out.Result.Sources.clear();
        out.Why = "too few points yet for the N-cornered hat";
    }
    return out;
}

int64_t TLiveCorneredHat::PointsFor(int Channels)
{
    const int64_t sources = Channels + 1;
    const int64_t pairs = std::max<int64_t>(1, sources * (sources - 1) / 2);
    return std::clamp<int64_t>(PairPointBudget / pairs, 1, TLiveStability::HistorySlots);
}

TLiveHat TLiveCorneredHat::FromLive(const TLiveStability& Live, const std::vector<int>& Channels,
                                    TDeviation D, double Cf, int64_t Points)
{
    if (Channels.size() < 2)
        return Compute(D, {}, {}, Cf);
    // A short copy under the live stability's lock; the hat runs without it.
    const int64_t points = Points > 0 ? Points : PointsFor(static_cast<int>(Channels.size()));
    std::vector<TPhaseData> phases = Live.PhaseHistories(Channels, points);
    if (phases.empty())
        return WhyNot(D, Live.Run().Running ? "this report mode gives no phase against the time base"
                                            : "waiting for reports");
    std::vector<std::string> names;
    names.reserve(Channels.size());
    for (int k : Channels)
        names.push_back("Ch " + std::to_string(k));
    return Compute(D, phases, names, Cf);
}
