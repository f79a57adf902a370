#include "analysis/NoiseIdentification.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>

namespace {

int MaxDifferences(TNoiseFamily f)
{
    return f == TNoiseFamily::Hadamard ? 3 : 2;
}

int LowestAlpha(TNoiseFamily f)
{
    return f == TNoiseFamily::Hadamard ? -4 : -2;
}

} // namespace

std::optional<int> Lag1NoiseAlpha(const INoiseStatistics& acc, TNoiseFamily family)
{
    if (acc.Count(1) < kMinAcfPoints)
        return std::nullopt;
    const int dMax = MaxDifferences(family);
    for (int d = 0; d <= dMax; ++d) {
        const std::optional<double> r1 = acc.Lag1(d);
        if (!r1)
            return std::nullopt;
        const double delta = *r1 / (1.0 + *r1);
        if (delta < 0.25 || d == dMax) {
            // p estimates the exponent of the phase spectrum; alpha = p + 2.
            const double p = -2.0 * (delta + d);
            const int alpha = static_cast<int>(std::lround(p)) + 2;
            return std::clamp(alpha, LowestAlpha(family), 2);
        }
    }
    return std::nullopt;
}

double TheoreticalB1(double n, int tauExponent)
{
    if (tauExponent == 0)
        return n * std::log(n) / (2.0 * (n - 1.0) * std::log(2.0));
    const double mu = tauExponent;
    return n * (1.0 - std::pow(n, mu)) / (2.0 * (n - 1.0) * (1.0 - std::pow(2.0, mu)));
}

std::optional<int> B1NoiseAlpha(const INoiseStatistics& acc)
{
    // First differences of the decimated phase are m tau0 times the
    // m-averaged frequencies, second differences m tau0 times their first
    // differences: B1 = s^2 / (mean square of the differences / 2).
    const int64_t n = acc.Count(1);
    if (n < kMinB1Points || acc.Count(2) < 1)
        return std::nullopt;
    const std::optional<double> var = acc.Variance(1);
    const std::optional<double> ms = acc.MeanSquare(2);
    if (!var || !ms || !(*ms > 0.0))
        return std::nullopt;
    const double b1 = *var / (0.5 * *ms);
    // Candidates from random-walk FM (mu = 1) down to phase noise (mu = -2);
    // the boundaries lie at the geometric means of neighbouring expectations.
    const double N = static_cast<double>(n);
    for (int mu = 1; mu > -2; --mu) {
        const double bound = std::sqrt(TheoreticalB1(N, mu) * TheoreticalB1(N, mu - 1));
        if (b1 > bound)
            return -mu - 1;
    }
    return 1;
}

double TheoreticalModRatio(int64_t m, int alpha)
{
    if (m <= 1)
        return 1.0;
    const double n = static_cast<double>(m);
    if (alpha == 2)
        return 1.0 / n;
    // Flicker PM: the ratio of the two variances' responses to a phase
    // spectrum ~ 1/f over the sampled band (0, 1/2], by Simpson's rule. The
    // response of the second difference at lag n is sin^4(pi f n), the
    // modified one adds the n-point moving average's |D_n(f)|^2. Beyond
    // n = 256 the integral agrees with the closed form for a band limit of
    // half the sampling rate, 3.37 / (1.038 + 3 ln(pi n)), to 0.1 %.
    if (m > 256)
        return 3.37 / (1.038 + 3.0 * std::log(std::numbers::pi * n));
    // The integral takes up to 32768 sines and the same M comes back for
    // every series and pair (the live cornered hat asks for 300 pairs a
    // second): each M is integrated once. Two threads that race only compute
    // the same value twice.
    static std::array<std::atomic<double>, 257> known{};
    std::atomic<double>& slot = known[static_cast<size_t>(m)];
    if (const double v = slot.load(std::memory_order_relaxed); v > 0.0)
        return v;
    const int64_t k = std::max<int64_t>(64 * m, 4096);
    const double h = 0.5 / static_cast<double>(k);
    double plain = 0.0;
    double modified = 0.0;
    for (int64_t i = 1; i <= k; ++i) {
        const double f = i * h;
        const double s = std::sin(std::numbers::pi * f * n);
        const double s4 = s * s * s * s / f;
        const double dn = s / (n * std::sin(std::numbers::pi * f));
        const double w = (i == k) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        plain += w * s4;
        modified += w * s4 * dn * dn;
    }
    slot.store(modified / plain, std::memory_order_relaxed);
    return modified / plain;
}

int IdentifyNoise(const INoiseStatistics& acc, TNoiseFamily family, int64_t m,
                  const std::function<std::optional<double>()>& modToAllan, int fallback)
{
    if (const std::optional<int> a = Lag1NoiseAlpha(acc, family))
        return *a;
    const std::optional<int> b1 = B1NoiseAlpha(acc);
    if (!b1)
        return fallback;
    if (*b1 < 1)
        return *b1;
    // B1 cannot tell white from flicker PM; the modified variance can.
    const std::optional<double> r = modToAllan ? modToAllan() : std::nullopt;
    if (!r)
        return *b1;
    const double bound = std::sqrt(TheoreticalModRatio(m, 2) * TheoreticalModRatio(m, 1));
    return *r > bound ? 1 : 2;
}
