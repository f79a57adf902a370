#pragma once
// The shapes every stability estimator shares: the input series, the choice
// of averaging factors and one result row type for every deviation, so that
// the tool, the live window and the tests handle all deviations alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TDeviation {
    Adev,
    Oadev,
    Mdev,
    Tdev,
    Hdev,
    Ohdev,
    Totdev,
    Mtie,
    Mtotdev,
    Ttotdev,
    Htotdev,
    Theo1,
    Theobr,
    Theoh,
    Tierms
};

/// Theo1, TheoBR and TheoH: even factors, tau = 0.75 m tau0.
bool IsTheoDeviation(TDeviation d);
/// True for deviations in seconds (TDEV, TTOT, TIE rms, MTIE), false for the
/// dimensionless ones.
bool IsTimeDeviation(TDeviation d);

/// Lower-case name as used on the command line and in JSON ("oadev").
std::string_view DeviationName(TDeviation d);
/// Display name ("Overlapping Allan", as Stable32 titles its tables).
std::string_view DeviationTitle(TDeviation d);
/// Parses a lower-case name; nullopt for an unknown one.
std::optional<TDeviation> ParseDeviation(std::string_view name);

/// Time-error series x in seconds at spacing Tau0. A NaN in X is a gap: a
/// missing point that no term of any estimator may touch.
struct TPhaseData {
    std::vector<double> X;
    double Tau0 = 1.0;
    /// Number of gaps (runs of missing points) the reader found.
    int64_t Gaps = 0;
};

/// Many: Stable32's "many tau" spacing (see AveragingFactors).
enum class TTauSpacing { Octave, Decade, All, List, Many };

struct TTauSelection {
    TTauSpacing Spacing = TTauSpacing::Octave;
    /// Averaging factors for TTauSpacing::List, ascending.
    std::vector<int64_t> Factors;
};

/// One line of a sigma-tau table, the same for every deviation.
struct TStabilityRow {
    int64_t Af = 1;           ///< averaging factor m
    double Tau = 0.0;         ///< m * tau0 in seconds
    int64_t N = 0;            ///< number of terms, as Stable32 counts them
    std::optional<int> Alpha; ///< dominant power-law noise exponent; none where it does not apply (MTIE)
    /// The deviation (for MTIE and TIE rms the time error itself); none where
    /// the variance is negative.
    std::optional<double> Sigma;
    std::optional<double> Min; ///< lower confidence limit
    std::optional<double> Max; ///< upper confidence limit
    double Edf = 0.0;          ///< equivalent degrees of freedom, 0 where none applies
    /// Where the row's own factor has too few points to identify the noise:
    /// the factor it was identified at (the largest below with enough), or 0
    /// when no factor had enough and white FM was assumed.
    std::optional<int64_t> AlphaAf;
    /// For a hybrid (TheoH): which estimator gave this row, Oadev or Theobr.
    std::optional<TDeviation> Part;
    /// The estimate's variance: sigma squared, or for a source of the
    /// N-cornered hat the least-squares solution, which comes out negative
    /// where the differences say this source is better than they resolve.
    double Variance = 0.0;
};

struct TStabilityResult {
    TDeviation Deviation = TDeviation::Oadev;
    double Tau0 = 1.0;
    int64_t Points = 0;
    int64_t Gaps = 0;
    std::vector<TStabilityRow> Rows;
    /// Human-readable notes, such as a tau left out for too few points.
    std::vector<std::string> Notes;
    /// Name of the trace in a plot; empty for the deviation's name.
    std::string Label;
};
