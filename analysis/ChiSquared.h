#pragma once
// The chi-squared distribution for non-integer degrees of freedom, and the
// confidence limits of a deviation it gives: with nu equivalent degrees of
// freedom, nu s^2 / sigma^2 is chi-squared, so the interval holding sigma with
// probability Cf is s sqrt(nu / chi2((1+Cf)/2)) .. s sqrt(nu / chi2((1-Cf)/2)).

#include <optional>

/// P(chi^2 <= X) for Nu > 0 degrees of freedom.
double ChiSquaredCdf(double x, double nu);
/// The X with ChiSquaredCdf(X, Nu) == P, for 0 < P < 1.
double ChiSquaredQuantile(double p, double nu);

struct TConfidenceLimits {
    double Min = 0.0;
    double Max = 0.0;
};

/// Two-sided limits of Sigma at confidence factor Cf (0 < Cf < 1), as
/// Stable32 computes them: the exact chi-squared quantiles up to 100 degrees
/// of freedom, above that the Wilson-Hilferty form (Abramowitz and Stegun
/// 26.4.17) with the normal quantile from the rational approximation 26.2.22
/// with Stable32's coefficient a1 = 0.27601 (the handbook prints 0.27061).
/// That makes intervals above 100 degrees of freedom up to about 0.7 %
/// narrower than exact ones, a difference that shows in the fifth digit of
/// the tables; we keep it so that our tables read like Stable32's. A factor
/// of 0.683 stands, as in Stable32, for the one-sigma interval (0.682689...).
/// Nullopt where the EDF is not positive or Cf is out of range.
std::optional<TConfidenceLimits> ConfidenceLimits(double sigma, double edf, double cf);
/// The same with exact chi-squared quantiles at every EDF.
std::optional<TConfidenceLimits> ExactConfidenceLimits(double sigma, double edf, double cf);
/// Stable32's quantile: exact up to Nu = 100, the approximation above.
double Stable32ChiSquaredQuantile(double p, double nu);
