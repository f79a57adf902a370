#pragma once
// The dominant power-law noise at one averaging factor, as Stable32 finds it:
// the lag-1 autocorrelation method of Riley and Greenhall on the decimated
// phase where there are enough points, the B1 ratio (standard over Allan
// variance) where there are too few, and the ratio R(n) of modified to plain
// Allan variance to tell white from flicker PM after B1.
// Alpha is the exponent of the fractional-frequency spectrum S_y(f) ~ f^alpha:
// 2 white PM, 1 flicker PM, 0 white FM, -1 flicker FM, -2 random-walk FM,
// -3 flicker walk FM, -4 random-run FM.

#include "analysis/NoiseStatistics.h"

#include <cstdint>
#include <functional>
#include <optional>

/// Which estimator asks: it sets how far the differencing may go and so the
/// range of alpha the variance can tell apart.
enum class TNoiseFamily { Allan, Hadamard };

/// Fewest first differences of the decimated phase for the autocorrelation method.
constexpr int64_t kMinAcfPoints = 30;
/// Fewest for the B1 ratio; below it the caller's fallback stands (the engine
/// identifies at the largest factor with enough points instead).
constexpr int64_t kMinB1Points = 10;

/// Alpha at averaging factor M from the decimated series Acc. ModToAllan
/// gives Mod sigma^2 / sigma^2 at M when asked (only for the B1 path when B1
/// points to phase noise). Fallback is returned where nothing can be told.
int IdentifyNoise(const INoiseStatistics& acc, TNoiseFamily family, int64_t m,
                  const std::function<std::optional<double>()>& modToAllan, int fallback = 0);

/// Lag-1 method alone: nullopt when the series is too short.
std::optional<int> Lag1NoiseAlpha(const INoiseStatistics& acc, TNoiseFamily family);
/// B1 method alone, without the white/flicker PM split (returns 1 for "PM").
std::optional<int> B1NoiseAlpha(const INoiseStatistics& acc);
/// Expected B1 for n frequency values and sigma^2 ~ tau^mu (mu: tauExponent).
double TheoreticalB1(double n, int tauExponent);
/// Expected Mod sigma^2 / sigma^2 at averaging factor M for white (Alpha 2)
/// or flicker (Alpha 1) phase noise.
double TheoreticalModRatio(int64_t m, int alpha);
