#pragma once
// Phase noise of a phase record: the one-sided spectral densities S_x, S_y
// and, at a carrier frequency, S_phi and L(f) (IEEE Std 1139), from Welch's
// averaged periodogram on log-spaced frequency rows, each with the averages
// behind it and its chi-squared confidence interval, and the power-law levels
// h_alpha fitted to S_y.

#include "analysis/PowerLawFit.h"
#include "analysis/StabilityTypes.h"
#include "analysis/WelchAccumulator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TSpectrumOptions {
    /// Points per segment (even, at least 8); 0 chooses from the record.
    int64_t SegmentLength = 0;
    int BinsPerDecade = 10;
    /// Carrier frequency in Hz for S_phi and L(f); 0 for none.
    double Carrier = 0.0;
    /// Confidence factor of the limits.
    double Cf = 0.683;
    /// Subtract the least-squares line through the phase first (the mean
    /// frequency offset), or a parabola (offset and linear drift).
    enum class TRemove { None, Frequency, Drift } Remove = TRemove::None;
};

/// One log-spaced frequency row.
struct TSpectrumRow {
    double F = 0.0;             ///< Hz: mean frequency of the transform bins merged here
    double Sx = 0.0;            ///< s^2/Hz
    double Sy = 0.0;            ///< 1/Hz, (2 pi f)^2 S_x averaged over the bins
    std::optional<double> Sphi; ///< rad^2/Hz at the carrier
    std::optional<double> Lf;   ///< dBc/Hz, 10 log10(S_phi / 2)
    int64_t N = 0;              ///< periodogram values averaged: segments times bins
    double Dof = 0.0;           ///< degrees of freedom of the average
    /// Confidence factors: the true density lies between Low and High times
    /// the estimate with probability Cf (the same for every density of the row).
    double Low = 0.0;
    double High = 0.0;
    /// The transform bins merged here, and each noise type's mean S_y shape over
    /// them (for the power-law fit).
    int64_t FirstBin = 0;
    int64_t LastBin = 0;
    TPowerLawLevels Shapes{};
};

struct TPhaseSpectrum {
    double Tau0 = 1.0;
    int64_t Points = 0;
    int64_t Gaps = 0;
    int64_t SegmentLength = 0;
    int64_t Averages = 0;
    /// Segments left out for a gap.
    int64_t Skipped = 0;
    double Carrier = 0.0;
    double Cf = 0.683;
    std::vector<TSpectrumRow> Rows;
    /// The fitted levels (also in Fit.H) and their covariance.
    TPowerLawLevels H{};
    TPowerLawFit Fit;
    std::vector<std::string> Notes;
};

/// The log-spaced rows of a linear spectrum: transform bins from the second
/// up (the line taken out of each segment takes over a quarter of bin 1's
/// power, and all of bin 0's), grouped by the row of 10^(j / BinsPerDecade)
/// they lie nearest to in log f. Empty without averages.
std::vector<TSpectrumRow> LogSpacedRows(const TLinearSpectrum& spectrum, int binsPerDecade, double carrier,
                                        double cf);

/// The h_alpha fitted to the rows' S_y.
TPowerLawFit FitRows(const std::vector<TSpectrumRow>& rows);

/// Everything above for one record. Throws std::invalid_argument when it
/// is too short or every segment holds a gap (the text says which).
TPhaseSpectrum ComputePhaseSpectrum(const TPhaseData& data, const TSpectrumOptions& options);

/// The ADEV the fit implies at Tau, with the interval its covariance gives
/// at confidence factor Cf (normal in the log of the deviation).
struct TImpliedAdev {
    double Adev = 0.0;
    double Min = 0.0;
    double Max = 0.0;
};
TImpliedAdev ImpliedAdev(const TPhaseSpectrum& spectrum, double tau, double cf);

/// L(f) in dBc/Hz of S_phi in rad^2/Hz.
double DbcPerHz(double sphi);
