#pragma once
// The gap-free runs of a series, each less its least-squares line, with its
// transform and lagged products at every lag: what the transform paths of
// the total deviations and Theo1 share across averaging factors. Both are
// blind to a straight line in their input, and without it the transforms
// work on small numbers.

#include "analysis/PhaseSeries.h"
#include "analysis/RealSpectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TRunTransform {
    int64_t Begin = 0;                       ///< first index of the run in the series
    std::vector<double> V;                   ///< the run less its least-squares line
    std::unique_ptr<TRealSpectrum> Spectrum; ///< of V, room for every lag
    std::vector<double> R;                   ///< R[d] = sum_t V[t] V[t+d], every d < |V|
};

/// One transform per gap-free run of at least MinLength points.
std::vector<TRunTransform> TransformRuns(const TPhaseSeries& series, int64_t minLength);
