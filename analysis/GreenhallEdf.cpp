#include "analysis/GreenhallEdf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kJmax = 100;

// sw(t): the generalised autocovariance kernel of the noise (eq. 7).
double Sw(double t, int alpha)
{
    const double a = std::fabs(t);
    const double lg = a > 0 ? std::log(a) : 0.0; // t^k ln|t| -> 0 at t = 0
    switch (alpha) {
    case 2:
        return -a;
    case 1:
        return t * t * lg;
    case 0:
        return a * a * a;
    case -1:
        return -t * t * t * t * lg;
    case -2:
        return -a * a * a * a * a;
    case -3:
        return t * t * t * t * t * t * lg;
    case -4:
        return a * a * a * a * a * a * a;
    default:
        return 0.0;
    }
}

// sx: the kernel after the estimator's averaging filter of length 1/F (eq. 8).
double Sx(double t, double f, int alpha)
{
    if (std::isinf(f))
        return Sw(t, alpha + 2);
    return f * f * (2.0 * Sw(t, alpha) - Sw(t - 1.0 / f, alpha) - Sw(t + 1.0 / f, alpha));
}

// sz: after the difference of order d (eq. 9), binomial weights of the
// autocorrelation of a d-th difference.
double Sz(double t, double f, int alpha, int d)
{
    static constexpr std::array<std::array<double, 4>, 3> kWeights{{
        {2.0, -1.0, 0.0, 0.0},
        {6.0, -4.0, 1.0, 0.0},
        {20.0, -15.0, 6.0, -1.0},
    }};
    const auto& w = kWeights[static_cast<size_t>(d - 1)];
    double s = w[0] * Sx(t, f, alpha);
    for (int k = 1; k <= d; ++k)
        s += w[static_cast<size_t>(k)] * (Sx(t - k, f, alpha) + Sx(t + k, f, alpha));
    return s;
}

// The sum over lags of the squared autocovariances of the terms (eq. 10).
double BasicSum(double lags, double m, double s, double f, int alpha, int d)
{
    const double z0 = Sz(0.0, f, alpha, d);
    const double zj = Sz(lags / s, f, alpha, d);
    double sum = z0 * z0 + (1.0 - lags / m) * zj * zj;
    for (int j = 1; j < static_cast<int>(lags); ++j) {
        const double z = Sz(j / s, f, alpha, d);
        sum += 2.0 * (1.0 - j / m) * z * z;
    }
    return sum;
}

struct TCoef {
    double A0;
    double A1;
};

// Table 1: asymptotic coefficients for the modified variances (F = 1),
// rows alpha = 2 .. -4, columns d = 1 .. 3; zero where undefined.
constexpr std::array<std::array<TCoef, 3>, 7> kModified{{
    {{{2.0 / 3.0, 1.0 / 3.0}, {7.0 / 9.0, 1.0 / 2.0}, {22.0 / 25.0, 2.0 / 3.0}}},
    {{{0.840, 0.345}, {0.997, 0.616}, {1.141, 0.843}}},
    {{{1.079, 0.368}, {1.033, 0.607}, {1.184, 0.848}}},
    {{{0, 0}, {1.048, 0.534}, {1.180, 0.816}}},
    {{{0, 0}, {1.302, 0.535}, {1.175, 0.777}}},
    {{{0, 0}, {0, 0}, {1.194, 0.703}}},
    {{{0, 0}, {0, 0}, {1.489, 0.702}}},
}};

// Table 2: the same for the unmodified variances (F = m, large m).
constexpr std::array<std::array<TCoef, 3>, 7> kUnmodified{{
    {{{3.0 / 2.0, 1.0 / 2.0}, {35.0 / 18.0, 1.0}, {231.0 / 100.0, 3.0 / 2.0}}},
    {{{78.6, 25.2}, {790.0, 410.0}, {9950.0, 6520.0}}},
    {{{2.0 / 3.0, 1.0 / 6.0}, {2.0 / 3.0, 1.0 / 3.0}, {7.0 / 9.0, 1.0 / 2.0}}},
    {{{0, 0}, {0.852, 0.375}, {0.997, 0.617}}},
    {{{0, 0}, {1.079, 0.368}, {1.033, 0.607}}},
    {{{0, 0}, {0, 0}, {1.053, 0.553}}},
    {{{0, 0}, {0, 0}, {1.302, 0.535}}},
}};

// Table 3: sz(0, m, 1, d) ~ b0 + b1 ln m for flicker PM, unmodified.
constexpr std::array<TCoef, 3> kFlickerPm{{{6.0, 4.0}, {15.23, 12.0}, {47.8, 40.0}}};

TCoef TableEntry(const std::array<std::array<TCoef, 3>, 7>& table, int alpha, int d)
{
    return table[static_cast<size_t>(2 - alpha)][static_cast<size_t>(d - 1)];
}

double Binomial(int n, int k)
{
    double r = 1.0;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

} // namespace

double GreenhallEdf(int alpha, int order, int64_t factor, TVarianceFilter filter, double s, int64_t terms)
{
    const int d = order;
    if (d < 1 || d > 3 || alpha > 2 || alpha < -4 || alpha + 2 * d <= 1 || terms < 1 || factor < 1 || s <= 0)
        return 0.0;
    const double m = static_cast<double>(factor);
    const double bigM = static_cast<double>(terms);
    const double lags = std::min(bigM, (d + 1) * s);
    const double r = bigM / s;
    const bool exact = lags <= kJmax;
    const bool asymptotic = !exact && r >= d + 1;
    // Beyond Jmax lags and with few terms per stride the sum is evaluated
    // with Jmax terms at the equivalent stride m' = Jmax / r.
    const double mPrime = kJmax / r;

    if (filter == TVarianceFilter::Modified) {
        if (exact) {
            const double z0 = Sz(0.0, 1.0, alpha, d);
            return z0 * z0 * bigM / BasicSum(lags, bigM, s, 1.0, alpha, d);
        }
        if (asymptotic) {
            const TCoef c = TableEntry(kModified, alpha, d);
            return r / (c.A0 - c.A1 / r);
        }
        const double z0 = Sz(0.0, 1.0, alpha, d);
        return z0 * z0 * kJmax / BasicSum(kJmax, kJmax, mPrime, 1.0, alpha, d);
    }

    if (alpha <= 0) {
        if (exact) {
            // The finite filter is exact; past Jmax lags of it the limit F = inf is
            // indistinguishable and cheaper.
            const double f = m * (d + 1) <= kJmax ? m : kInf;
            const double z0 = Sz(0.0, f, alpha, d);
            return z0 * z0 * bigM / BasicSum(lags, bigM, s, f, alpha, d);
        }
        if (asymptotic) {
            const TCoef c = TableEntry(kUnmodified, alpha, d);
            return r / (c.A0 - c.A1 / r);
        }
        const double z0 = Sz(0.0, kInf, alpha, d);
        return z0 * z0 * kJmax / BasicSum(kJmax, kJmax, mPrime, kInf, alpha, d);
    }

    if (alpha == 1) {
        const TCoef b = kFlickerPm[static_cast<size_t>(d - 1)];
        const double z0Approx = b.A0 + b.A1 * std::log(m);
        if (exact) {
            const double z0 = Sz(0.0, m, 1, d);
            return z0 * z0 * bigM / BasicSum(lags, bigM, s, m, 1, d);
        }
        if (asymptotic) {
            const TCoef c = TableEntry(kUnmodified, 1, d);
            return z0Approx * z0Approx * r / (c.A0 - c.A1 / r);
        }
        return z0Approx * z0Approx * kJmax / BasicSum(kJmax, kJmax, mPrime, mPrime, 1, d);
    }

    // White PM, unmodified: the d-th differences are correlated only at lags
    // that are whole multiples of m, with correlation (-1)^k C(2d, d-k) / C(2d, d);
    // the sum over those lags is exact, no table needed.
    const double c0 = Binomial(2 * d, d);
    double inv = 1.0;
    for (int k = 1; k <= d && k < r; ++k) {
        const double rho = Binomial(2 * d, d - k) / c0;
        inv += 2.0 * (1.0 - k / r) * rho * rho;
    }
    return bigM / inv;
}
