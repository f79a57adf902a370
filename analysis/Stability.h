#pragma once
// The batch stability engine: every deviation from one phase series.

#include "analysis/StabilityTypes.h"

#include <functional>
#include <optional>
#include <span>

/// Phase (time error, s) from fractional frequency y at spacing tau0:
/// x(0) = 0, x(i+1) = x(i) + y(i) tau0. A NaN in y makes a gap in x.
TPhaseData PhaseFromFrequency(std::span<const double> frequency, double tau0, int64_t gaps = 0);

/// The averaging factors a selection yields for a series of Points phase
/// points and a deviation, limited to the largest factor Stable32 uses.
std::vector<int64_t> AveragingFactors(const TTauSelection& sel, int64_t points, TDeviation d);

/// One deviation at the selected averaging factors, with noise type and
/// confidence limits at the confidence factor Cf (0.683 for 1 sigma).
/// FixedAlpha, when given, is the noise type of every row (-2 .. 2) instead
/// of the identified one.
TStabilityResult ComputeStability(TDeviation d, const TPhaseData& data, const TTauSelection& sel,
                                  double cf = 0.683, std::optional<int> fixedAlpha = std::nullopt);

/// One row at averaging factor M with the overlapping estimators (Oadev, Mdev,
/// Tdev, Ohdev) thinned to the terms starting at multiples of Stride, as the
/// live view keeps them; Stride 1 is the full estimator. Noise type and EDF
/// follow the stride. The other deviations ignore Stride. Nullopt where no
/// term fits.
std::optional<TStabilityRow> ComputeStabilityRow(TDeviation d, const TPhaseData& data, int64_t m,
                                                 int64_t stride = 1, double cf = 0.683);

/// Octave (or other) rows of Oadev, Mdev, Tdev or Ohdev with each factor's
/// terms thinned to the stride StrideOf(m) returns, as the live view keeps
/// them; the noise type of a factor too short to tell comes from the largest
/// factor below it with enough points, as in ComputeStability.
TStabilityResult ComputeStridedStability(TDeviation d, const TPhaseData& data, const TTauSelection& sel,
                                         const std::function<int64_t(int64_t)>& strideOf, double cf = 0.683);

/// The largest averaging factor Stable32 offers for a deviation over Points
/// phase points: a quarter of the record for the Allan and Hadamard families,
/// half for the total deviation, the whole record for MTIE.
int64_t LargestAveragingFactor(int64_t points, TDeviation d);
