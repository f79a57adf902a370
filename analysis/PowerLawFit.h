#pragma once
// The power-law model of frequency noise, S_y(f) = sum of h_alpha f^alpha for
// alpha = -2 .. 2, fitted to a measured spectrum, and the bridge to the Allan
// family: the Allan variance each h_alpha implies at a tau (NIST SP 1065,
// table of the power-law noise types, with f_h the Nyquist frequency).

#include <array>
#include <cstdint>
#include <span>

/// h_alpha by index alpha + 2: random-walk FM, flicker FM, white FM, flicker
/// PM, white PM; 0 for a type the fit found no room for.
using TPowerLawLevels = std::array<double, 5>;

/// The mean shape of each type's S_y over the transform bins First .. Last
/// (inclusive) of spacing Df, at unit h_alpha. The phase types are band-
/// limited by the counter: f^alpha up to the Nyquist frequency. The frequency
/// types are integrated into the phase before it is sampled, so their phase
/// spectra above the Nyquist frequency fold back onto the bins; the shape
/// includes that aliasing, which near the Nyquist frequency is a few dB.
TPowerLawLevels PowerLawShapes(int64_t first, int64_t last, double df, double tau0);

using TPowerLawCovariance = std::array<std::array<double, 5>, 5>;

struct TPowerLawFit {
    TPowerLawLevels H{};
    /// Covariance of the levels (zero rows and columns for the types left out).
    TPowerLawCovariance Covariance{};
};

/// Fits h_alpha >= 0 to the spectrum values Sy with the shapes of each value
/// and its degrees of freedom: least squares of the relative differences,
/// each weighed by the model's own level so that chance low values do not
/// pull the fit down, and by its degrees of freedom up to a hundred. The
/// covariance follows from the chi-squared variance of each value. All zeros
/// when no value is positive.
TPowerLawFit FitPowerLaw(std::span<const double> sy, std::span<const TPowerLawLevels> shapes,
                         std::span<const double> dof);

/// The standard deviation of the implied Allan variance at Tau from the
/// fit's covariance.
double ImpliedAllanVarianceSpread(const TPowerLawFit& fit, double tau, double tau0);

/// The Allan variance the levels imply at Tau for samples at spacing Tau0.
double ImpliedAllanVariance(const TPowerLawLevels& h, double tau, double tau0);
