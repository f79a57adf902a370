#include "analysis/ChiSquared.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// ln Gamma(z) for z > 0: Stirling's series after shifting z above 10, where
// its truncation error is below 1e-16. Own routine, because std::lgamma
// writes the global signgam and the live view runs it on several threads.
double LogGamma(double z)
{
    double shift = 0.0;
    while (z < 10.0) {
        shift -= std::log(z);
        z += 1.0;
    }
    const double z2 = 1.0 / (z * z);
    const double series =
        (1.0 / 12.0 - z2 * (1.0 / 360.0 - z2 * (1.0 / 1260.0 - z2 * (1.0 / 1680.0 - z2 / 1188.0)))) / z;
    return shift + (z - 0.5) * std::log(z) - z + 0.5 * std::log(2.0 * std::numbers::pi) + series;
}

// Regularised lower incomplete gamma P(a, x): the power series below a + 1,
// the continued fraction for Q = 1 - P above (Lentz's method).
double GammaP(double a, double x)
{
    if (x <= 0.0)
        return 0.0;
    const double logPrefix = a * std::log(x) - x - LogGamma(a);
    if (x < a + 1.0) {
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-17)
                break;
        }
        return std::min(1.0, sum * std::exp(logPrefix));
    }
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16)
            break;
    }
    return std::max(0.0, 1.0 - std::exp(logPrefix) * h);
}

// Standard normal quantile by Newton's method on erfc (only a start value
// for the chi-squared search, a few digits suffice).
double NormalQuantile(double p)
{
    double z = 0.0;
    for (int i = 0; i < 60; ++i) {
        const double f = 0.5 * std::erfc(-z / std::numbers::sqrt2) - p;
        const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi);
        const double step = f / std::max(pdf, 1e-300);
        z -= std::clamp(step, -1.0, 1.0);
        if (std::fabs(step) < 1e-12)
            break;
    }
    return z;
}

} // namespace

double ChiSquaredCdf(double x, double nu)
{
    return GammaP(0.5 * nu, 0.5 * x);
}

double ChiSquaredQuantile(double p, double nu)
{
    // Wilson-Hilferty start, then safeguarded Newton steps on the CDF inside
    // a shrinking bracket.
    const double z = NormalQuantile(p);
    const double k = 2.0 / (9.0 * nu);
    double x = nu * std::pow(std::max(1.0 - k + z * std::sqrt(k), 0.01), 3.0);
    double lo = 0.0;
    double hi = std::max(2.0 * x, nu + 20.0 * std::sqrt(2.0 * nu) + 50.0);
    while (ChiSquaredCdf(hi, nu) < p)
        hi *= 2.0;
    x = std::clamp(x, lo, hi);
    const double logNorm = -0.5 * nu * std::log(2.0) - LogGamma(0.5 * nu);
    for (int i = 0; i < 200; ++i) {
        const double f = ChiSquaredCdf(x, nu) - p;
        if (f < 0)
            lo = x;
        else
            hi = x;
        const double pdf = x > 0 ? std::exp(logNorm + (0.5 * nu - 1.0) * std::log(x) - 0.5 * x) : 0.0;
        double next = pdf > 0 ? x - f / pdf : 0.5 * (lo + hi);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 1e-15 * std::max(x, 1e-300))
            return next;
        x = next;
    }
    return x;
}

double Stable32ChiSquaredQuantile(double p, double nu)
{
    if (nu <= 100.0)
        return ChiSquaredQuantile(p, nu);
    // Upper-tail normal quantile x_q for q = 1 - P by A&S 26.2.22.
    const double q = 1.0 - p;
    const double tailQ = std::min(q, 1.0 - q);
    const double t = std::sqrt(std::log(1.0 / (tailQ * tailQ)));
    const double xq = t - (2.30753 + 0.27601 * t) / (1.0 + 0.99229 * t + 0.04481 * t * t);
    const double x = q <= 0.5 ? xq : -xq;
    const double k = 2.0 / (9.0 * nu);
    const double c = 1.0 - k + x * std::sqrt(k);
    return nu * c * c * c;
}

namespace {

template <class TQuantile>
std::optional<TConfidenceLimits> Limits(double sigma, double edf, double factor, TQuantile quantile)
{
    if (!(edf > 0.0) || !(factor > 0.0) || !(factor < 1.0) || !std::isfinite(sigma))
        return std::nullopt;
    // 0.683 is the rounded name of the one-sigma interval; Stable32's limits
    // at that factor are those of erf(1/sqrt 2) = 0.682689...
    const double cf = std::fabs(factor - 0.683) < 5e-4 ? std::erf(1.0 / std::numbers::sqrt2) : factor;
    const double tail = 0.5 * (1.0 - cf);
    const double chiHigh = quantile(1.0 - tail, edf);
    const double chiLow = quantile(tail, edf);
    return TConfidenceLimits{sigma * std::sqrt(edf / chiHigh), sigma * std::sqrt(edf / chiLow)};
}

} // namespace

std::optional<TConfidenceLimits> ConfidenceLimits(double sigma, double edf, double cf)
{
    return Limits(sigma, edf, cf, Stable32ChiSquaredQuantile);
}

std::optional<TConfidenceLimits> ExactConfidenceLimits(double sigma, double edf, double cf)
{
    return Limits(sigma, edf, cf, ChiSquaredQuantile);
}
