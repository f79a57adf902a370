#pragma once
// One phase series prepared for the estimators: where the gaps are, and the
// running sums the modified estimators difference. Built once per analysis
// and shared by every averaging factor.

#include "analysis/ScratchArray.h"

#include <cstdint>
#include <span>
#include <vector>

/// A run of points without a gap: indices [Begin, End).
struct TSegment {
    int64_t Begin = 0;
    int64_t End = 0;
};

class TPhaseSeries {
public:
    explicit TPhaseSeries(std::span<const double> x);

    std::span<const double> X() const { return X_; }
    int64_t Size() const { return static_cast<int64_t>(X_.size()); }
    /// The gap-free runs in order (a NaN or an infinity is a missing point). A term of any estimator is used
    /// only when the whole stretch it spans lies inside one of them.
    const std::vector<TSegment>& Segments() const { return Segments_; }
    /// Number of gaps (runs of missing points between or around the segments).
    int64_t GapRuns() const { return GapRuns_; }
    int64_t ValidPoints() const { return ValidPoints_; }

    /// Running sums of x restarting at each segment's first point, held as an
    /// unevaluated sum Hi + Lo of two doubles: P[k] is the sum of x over
    /// [segment begin, k), Hi the plain running sum and Lo the rounding errors
    /// it made. The pair keeps the small window sums the modified estimators
    /// take as differences of large running sums exact to the precision of x
    /// itself, however long the run. Lo is small beside Hi, so a float holds
    /// it to far more bits than needed, at half the memory traffic.
    /// Built on first use; N + 1 entries.
    const double* PrefixHi() const;
    const float* PrefixLo() const;

private:
    void BuildPrefix() const;

    std::span<const double> X_;
    std::vector<TSegment> Segments_;
    int64_t GapRuns_ = 0;
    int64_t ValidPoints_ = 0;
    mutable TScratchArray<double> PrefixHi_;
    mutable TScratchArray<float> PrefixLo_;
};
