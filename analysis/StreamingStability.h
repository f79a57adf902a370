#pragma once
// Live stability of one series: each added phase point updates OADEV, MDEV,
// TDEV, OHDEV and HDEV at every octave tau in amortized constant time per tau, with
// memory bounded for runs of weeks. Beyond a few thousand points per tau the
// terms are taken at a stride proportional to m, which costs degrees of
// freedom; the confidence limits use the EDF for that stride.
//
// What the stride costs: Greenhall's EDF of an overlapping estimator depends
// on the number of terms M and the overlap S = m / stride mainly through
// M / S, the record length in units of tau, which the stride does not
// change: neighbouring terms that share most of their points carry almost
// the same information. With S = 256 the EDF stays within 1 % of the fully
// overlapping one for flicker PM and every FM noise, and for all noise types
// in MDEV and TDEV. The exception is white PM in OADEV and OHDEV: there
// overlapping terms share no noise and each one counts, so the EDF falls by
// the stride (over a week at 1 ms and m = 2^20 from 3e8 to 7.6e4, still a
// confidence interval of +-0.4 %). The work per point and the history shrink
// by the stride. Below kFullStrideFactor nothing is thinned.
// The result equals ComputeStridedStability on the same points with the same
// strides, to rounding: both sum the same terms, in another order. HDEV's
// terms start at multiples of m, which every stride divides, so it is exact
// at every factor.

#include "analysis/StabilityTypes.h"

#include <memory>

class TStreamingStability {
public:
    TStreamingStability();
    ~TStreamingStability();
    TStreamingStability(const TStreamingStability&) = delete;
    TStreamingStability& operator=(const TStreamingStability&) = delete;

    /// Starts a new run at spacing Tau0 (s). Allocates nothing per point afterwards.
    void Reset(double tau0);
    /// One phase (time error) point in seconds; an infinity is a gap.
    void AddPoint(double x);
    /// Count points at once, NaN (or an infinity) for a gap: the same as
    /// AddPoint for each, at less than half the cost per point.
    void AddPoints(const double* x, size_t count);
    /// A missing point: no term touching it enters any sum.
    void AddGap();

    int64_t Points() const;
    int64_t Gaps() const;
    double Tau0() const;

    /// The current table of Oadev, Mdev, Tdev, Ohdev or Hdev at octave taus.
    /// TOTDEV is not kept: its terms at the end reflect the last 2m points
    /// at full resolution, which the strided history beyond
    /// kFullStrideFactor does not hold.
    TStabilityResult Snapshot(TDeviation d, double cf = 0.683) const;
    /// Bytes held by this series (for the memory figures of the benchmarks).
    size_t MemoryBytes() const;

    /// Factors up to this keep every overlapping term (stride 1): their
    /// history is at most 3 * 1024 + 1 points.
    static constexpr int64_t kFullStrideFactor = 1024;
    /// Beyond it, terms per factor span: the stride is m / kSpanTerms, so an
    /// Allan term spans 512 strides and an MDEV or Hadamard term 768.
    static constexpr int64_t kSpanTerms = 256;
    /// Largest factor kept (2^40 points: 35 years at 1 ms).
    static constexpr int kLevels = 41;
    /// Stride between the terms kept at averaging factor M (a power of two).
    static int64_t StrideFor(int64_t m) { return m <= kFullStrideFactor ? 1 : m / kSpanTerms; }

private:
    struct TState;
    std::unique_ptr<TState> State;
};
