#include "PowerLawNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qzsim {
namespace {

/// The sections of the flicker filter: nodes of the trapezoidal rule in
/// u = ln(t / (1 - t)), u = FirstNode + i * NodeStep. With 1.5 nodes a decade
/// the rule's error (about exp(-pi^2 / NodeStep)) is a ripple of 0.3 % in the
/// impulse response; the first node leaves out only poles near 0, which act as
/// white noise and go into the direct term; the last node (1 - t = 2e-11) sets
/// the longest time constant, far beyond any run the counter makes.
constexpr double NodeStep = 1.535;
constexpr double FirstNode = -4.5;

struct TFlickerCoefficients {
    std::array<double, TFlickerFilter::Sections> pole{};
    std::array<double, TFlickerFilter::Sections> decay{}; ///< 1 - pole, exact
    std::array<double, TFlickerFilter::Sections> weight{};
    double direct = 0.0;
};

TFlickerCoefficients MakeFlickerCoefficients()
{
    TFlickerCoefficients c;
    double sum = 0.0;
    for (int i = 0; i < TFlickerFilter::Sections; ++i) {
        const double u = FirstNode + NodeStep * i;
        const double decay = 1.0 / (1.0 + std::exp(u));
        const double pole = 1.0 / (1.0 + std::exp(-u));
        c.pole[static_cast<size_t>(i)] = pole;
        c.decay[static_cast<size_t>(i)] = decay;
        c.weight[static_cast<size_t>(i)] = NodeStep / std::numbers::pi * std::sqrt(pole * decay);
        sum += c.weight[static_cast<size_t>(i)];
    }
    // The impulse response starts at 1, as Kasdin's does; what the sections
    // leave of it is the part of the integral below the first node.
    c.direct = 1.0 - sum;
    return c;
}

// Plain constant objects, so the compiler knows the loops' stores cannot
// touch them (behind a function-local static a flicker step costs half as
// much again). Generators are made only when a counter opens, never during
// static initialisation.
const TFlickerCoefficients Flicker = MakeFlickerCoefficients();

/// The terms of the autocovariance R(k) = sum_i Gain[i] * pole_i^k (k >= 1) of
/// the stationary unit flicker sequence, and the part of R(0) beyond them.
struct TCovariance {
    std::array<long double, TFlickerFilter::Sections> gain{};
    long double extra0 = 0.0L; ///< R(0) - sum_i gain[i]
};

TCovariance MakeCovariance()
{
    // u_n = D w_n + sum_i g_i v_i,n with v_i,n = p_i v_i,n-1 + w_n gives
    // E[v_i,n+k v_j,n] = p_i^k / (1 - p_i p_j) and E[v_i,n+k w_n] = p_i^k.
    TCovariance cov;
    const long double d = Flicker.direct;
    long double weights = 0.0L;
    for (int i = 0; i < TFlickerFilter::Sections; ++i) {
        const auto si = static_cast<size_t>(i);
        long double c = d;
        for (int j = 0; j < TFlickerFilter::Sections; ++j) {
            const auto sj = static_cast<size_t>(j);
            const long double di = Flicker.decay[si], dj = Flicker.decay[sj];
            c += Flicker.weight[sj] / (di + dj - di * dj);
        }
        cov.gain[si] = Flicker.weight[si] * c;
        weights += Flicker.weight[si];
    }
    cov.extra0 = d * d + d * weights;
    return cov;
}

const TCovariance FlickerCovariance = MakeCovariance();

/// 1 - p^m for p = 1 - decay, accurate when decay * m is tiny.
long double OneMinusPower(long double decay, int64_t m)
{
    return -std::expm1(static_cast<long double>(m) * std::log1p(-decay));
}

/// Flicker phase noise with the ideal continuous law: the ratio of ADEV^2 * tau^2
/// at tau to that at 1 s, for a measurement bandwidth of 0.5 Hz (a 1 s gate).
double FlickerPmLawRatio(double tau)
{
    const auto law = [](double t) { return 1.038 + 3.0 * std::log(2.0 * std::numbers::pi * 0.5 * t); };
    return law(tau) / law(1.0);
}

} // namespace

double TFlickerFilter::Step(double w)
{
    // Blocks of four independent sections, which the compiler turns into
    // vector instructions; four partial sums keep the additions apart.
    static_assert(Sections % 4 == 0);
    std::array<double, 4> sum{};
    for (size_t i = 0; i < Sections; i += 4)
        for (size_t j = 0; j < 4; ++j) {
            state_[i + j] = Flicker.pole[i + j] * state_[i + j] + w;
            sum[j] += Flicker.weight[i + j] * state_[i + j];
        }
    return Flicker.direct * w + (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

double TFlickerFilter::Jump(int64_t n, double w)
{
    double sum = Flicker.direct * w;
    for (int i = 0; i < Sections; ++i) {
        const auto si = static_cast<size_t>(i);
        const double d = Flicker.decay[si];
        const double logPole = std::log1p(-d);
        const double decayN = std::exp(static_cast<double>(n) * logPole);
        // The variance the n innovations add: sum of p^(2k) for k < n.
        const double spread =
            std::sqrt(-std::expm1(2.0 * static_cast<double>(n) * logPole) / (d * (2.0 - d)));
        state_[si] = decayN * state_[si] + spread * w;
        sum += Flicker.weight[si] * state_[si];
    }
    return sum;
}

double TFlickerFilter::PhaseAllanVariance(int64_t m)
{
    // E[(x_n+2m - 2 x_n+m + x_n)^2] = 6 R(0) - 8 R(m) + 2 R(2m); per section
    // 6 - 8 p^m + 2 p^2m = 2 e (2 + e) with e = 1 - p^m, so no term cancels.
    long double sum = 6.0L * FlickerCovariance.extra0;
    for (int i = 0; i < Sections; ++i) {
        const auto si = static_cast<size_t>(i);
        const long double e = OneMinusPower(Flicker.decay[si], m);
        sum += FlickerCovariance.gain[si] * 2.0L * e * (2.0L + e);
    }
    const auto mm = static_cast<long double>(m);
    return static_cast<double>(sum / (2.0L * mm * mm));
}

double TFlickerFilter::FrequencyAllanVariance(int64_t m)
{
    // The difference of two adjacent sums of m samples has variance
    // 4 S(m) - S(2m), S(L) = L R(0) + 2 sum_{k<L} (L - k) R(k). Per section,
    // with d = 1 - p and e = 1 - p^m:
    //   2m + 2 p / d^2 * (2 m d - e (2 + e)).
    const auto mm = static_cast<long double>(m);
    long double sum = 2.0L * mm * FlickerCovariance.extra0;
    for (int i = 0; i < Sections; ++i) {
        const auto si = static_cast<size_t>(i);
        const long double d = Flicker.decay[si];
        const long double p = Flicker.pole[si];
        const long double e = OneMinusPower(d, m);
        sum +=
            FlickerCovariance.gain[si] * (2.0L * mm + 2.0L * p / (d * d) * (2.0L * mm * d - e * (2.0L + e)));
    }
    return static_cast<double>(sum / (2.0L * mm * mm));
}

double TFlickerFilter::FlatFrequencyAllanVariance()
{
    return 2.0 * std::numbers::ln2 / std::numbers::pi;
}

double TFlickerFilter::ImpulseResponse(int64_t k)
{
    double h = k == 0 ? Flicker.direct : 0.0;
    for (int i = 0; i < Sections; ++i) {
        const auto si = static_cast<size_t>(i);
        h += Flicker.weight[si] * std::exp(static_cast<double>(k) * std::log1p(-Flicker.decay[si]));
    }
    return h;
}

TPowerLawNoise::TPowerLawNoise(const TNoiseLevels& levels, uint64_t seed) : levels_(levels), prng_(seed)
{
    SetInterval(1.0);
}

void TPowerLawNoise::SetInterval(double tau0)
{
    if (tau0 == tau0_)
        return;
    tau0_ = tau0;
    const auto level = [this](ENoiseType t) { return levels_[static_cast<size_t>(t)]; };
    // Averaging factor of tau = 1 s; gates are 1, 2 or 5 times a power of
    // ten, so it is whole. Gates above 1 s calibrate at their own tau.
    const int64_t m = std::max<int64_t>(1, std::llround(1.0 / tau0));

    // White PM is the independent jitter of each reading, as a counter with a
    // fixed input bandwidth sees it: ADEV(tau) = level * 1 s / tau at every gate.
    whitePm_ = level(ENoiseType::WhitePm) / std::sqrt(3.0);

    // Flicker PM: x = scale * flicker. At gates up to 1 s the scale gives
    // ADEV(1 s) = level exactly (the sequence's band reaching up to 1/(2 gate));
    // longer gates follow the continuous law at the bandwidth of a 1 s gate.
    double fpmTarget = level(ENoiseType::FlickerPm);
    if (tau0 > 1.0)
        fpmTarget *= std::sqrt(FlickerPmLawRatio(tau0)) / tau0;
    flickerPm_ = fpmTarget * tau0 / std::sqrt(TFlickerFilter::PhaseAllanVariance(m));

    // White FM: independent mean frequencies of the gates, AVAR = level^2 * 1 s / tau.
    whiteFm_ = level(ENoiseType::WhiteFm) * std::sqrt(tau0);

    // Flicker FM: the level is the flat floor of the ADEV at every gate. The
    // discrete sequence's first octaves stand above its floor (its ADEV at one
    // gate is about 1.2 times the floor), so calibrating at one gate left a
    // 1 s gate's floor 17 % low while a 10 ms gate, a hundred gates to the
    // second, met it. The floor is the sequence's flat law, 2 ln 2 h_-1 with
    // h_-1 = 1/pi for the unit sequence.
    flickerFm_ = level(ENoiseType::FlickerFm) / std::sqrt(TFlickerFilter::FlatFrequencyAllanVariance());

    // Random-walk FM: Brownian fractional frequency with AVAR(tau) = q tau / 3.
    const double rw = level(ENoiseType::RandomWalkFm);
    walkRate_ = 3.0 * rw * rw;
    walkStep_ = std::sqrt(walkRate_ * tau0);
}

void TPowerLawNoise::Advance(int64_t steps)
{
    // The draws follow a fixed order and skip the types that are off, so a
    // configuration always gives the same sequence.
    phase_ = 0.0;
    frequencyStep_ = 0.0;
    if (whitePm_ != 0.0)
        phase_ += whitePm_ * prng_.Normal();
    if (flickerPm_ != 0.0) {
        const double w = prng_.Normal();
        phase_ += flickerPm_ * (steps == 1 ? flickerPmFilter_.Step(w) : flickerPmFilter_.Jump(steps, w));
    }
    const auto n = static_cast<double>(steps);
    const double rootSteps = steps == 1 ? 1.0 : std::sqrt(n);
    if (whiteFm_ != 0.0)
        frequencyStep_ += whiteFm_ * rootSteps * prng_.Normal();
    if (flickerFm_ != 0.0) {
        // Over skipped gates the last frequency stands for all of them.
        const double w = prng_.Normal();
        const double y =
            flickerFm_ * (steps == 1 ? flickerFmFilter_.Step(w) : flickerFmFilter_.Jump(steps, w));
        frequencyStep_ += y * tau0_ * n;
    }
    if (walkRate_ != 0.0) {
        // Exact sampling of integrated Brownian motion over h: the frequency
        // step dW and the integral I of the path are jointly normal with
        // Var dW = q h, Var I = q h^3 / 3, Cov = q h^2 / 2. So the phase is
        // that of a continuous random walk at every sampling instant and
        // ADEV(tau) = level * sqrt(tau / 1 s) holds from tau = one gate on.
        const double h = tau0_ * n;
        const double z1 = prng_.Normal();
        const double z2 = prng_.Normal();
        const double sdW = walkStep_ * rootSteps;
        const double integral = sdW * h * (0.5 * z1 + z2 / (2.0 * std::numbers::sqrt3));
        frequencyStep_ += walkFrequency_ * h + integral;
        walkFrequency_ += sdW * z1;
    }
}

} // namespace qzsim
