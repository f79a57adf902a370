#pragma once
// Each oscillator's own instability, live: the N-cornered hat over the
// checked channels' time errors against the counter's time base, with the
// time base as a source of its own (every channel is measured against it,
// so its noise is in every channel's phase).
//
// The window calls it once a second on its own thread. The time errors are
// copied out of the live stability under its lock; the hat is computed
// without it, so the report thread never waits for the computation. Its cost
// grows with pairs times points: (N+1)N/2 pairs of deviations over the last
// slots, so the points taken shrink as the pairs grow: with two channels
// the whole kept history, with all 24 the last 8192 slots.

#include "analysis/CorneredHat.h"
#include "analysis/StabilityTypes.h"

#include <string>
#include <vector>

class TLiveStability;

struct TLiveHat {
    /// Sources in order: the time base, then the channels as asked.
    THatResult Result;
    /// Why nothing is shown; empty when Result holds its sources.
    std::string Why;
};

class TLiveCorneredHat {
public:
    /// The time base's name as a source of the hat.
    static constexpr const char* TimeBaseName = "Time base";
    /// Pairs times points one computation may take: 300 pairs (24 channels
    /// and the time base) over 8192 points, some 25 ms for OADEV.
    static constexpr int64_t PairPointBudget = int64_t{300} << 13;
    /// The most recent slots the live hat takes for Channels channels.
    static int64_t PointsFor(int channels);

    /// The hat of Phases (each a channel's time error against the time
    /// base, all on the same slots) named Names, plus the time base. D must
    /// be OADEV, MDEV or TDEV; with fewer than two channels, or too few
    /// points for any tau, Why tells the user what is missing.
    static TLiveHat Compute(TDeviation d, const std::vector<TPhaseData>& phases,
                            const std::vector<std::string>& names, double cf);

    /// The hat of channels of the live run over its last slots
    /// (0: PointsFor the number of channels).
    static TLiveHat FromLive(const TLiveStability& live, const std::vector<int>& channels, TDeviation d,
                             double cf, int64_t slots = 0);
};
