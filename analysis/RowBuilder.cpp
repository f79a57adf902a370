/*
 * Gathers everything one analysis needs to build a stability table row by row. Prepare can be run
 * first: it fills the overlapping-estimator sums and the noise statistics for a whole ascending
 * factor list, the statistics on a second thread when the record is long. Row then assembles one
 * row: it takes a prepared sum when the stride is 1 and computes its own otherwise, gets the noise
 * type from Alpha, and turns sum and noise into variance, EDF and confidence limits. NewFamilyRow
 * serves the total and Theo deviations through helpers built on first use, and MtieOctaveRows
 * gives MTIE at factors 2^k - 1.
 */
#include "analysis/RowBuilder.h"

#include "analysis/AllanVariance.h"
#include "analysis/ChiSquared.h"
#include "analysis/GreenhallEdf.h"
#include "analysis/HadamardVariance.h"
#include "analysis/ModifiedAllanVariance.h"
#include "analysis/ModifiedTotalVariance.h"
#include "analysis/Mtie.h"
#include "analysis/NoiseIdentification.h"
#include "analysis/StreamingStability.h"
#include "analysis/TheoEdf.h"
#include "analysis/TieRms.h"
#include "analysis/TotalVarianceEdf.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace {

// Selects the Hadamard noise family for Hdev, Ohdev and Htotdev; every other deviation is
// identified against the Allan family.
bool IsHadamard(TDeviation d)
{
    return d == TDeviation::Hdev || d == TDeviation::Ohdev || d == TDeviation::Htotdev;
}

} // namespace

// Without Prepare, Row still works: Prepared finds nothing and Alpha builds statistics per factor,
// so Prepare only saves repeated sweeps.
void TRowBuilder::Prepare(TDeviation d, const std::vector<int64_t>& factors)
{
    // The noise statistics and the sums read the same record and are
    // independent: on a long record they take one core each.
    std::exception_ptr noiseFailure;
    std::jthread noise;
    if (d != TDeviation::Mtie) {
        NoiseFactors_ = factors;
        // An exception on the worker cannot cross the thread boundary, so it is parked in
        // noiseFailure and rethrown on the calling thread after the join.
        auto computeNoise = [this, &factors, &noiseFailure] {
            try {
                Noise_ = TDecimatedStatistics::ForFactors(Series_.X(), factors, Series_.GapRuns() == 0);
            } catch (...) {
                noiseFailure = std::current_exception();
            }
        };
        // Two conditions must both hold for the second thread: at least 2^20 points and at least
        // two hardware threads; otherwise the statistics run inline before the sums. The thread
        // writes only Noise_, and PrepareSums only the Prepared members.
        if (Series_.Size() >= ParallelPoints && std::thread::hardware_concurrency() >= 2)
            noise = std::jthread(computeNoise);
        else
            computeNoise();
    }
    PrepareSums(d, factors);
    // The join must come before noiseFailure is read and before factors and noiseFailure, captured
    // by reference, go out of scope.
    if (noise.joinable())
        noise.join();
    if (noiseFailure)
        std::rethrow_exception(noiseFailure);
}

// Only the overlapping estimators (Oadev, Mdev/Tdev, Ohdev) get one sum per factor, in the order
// of factors; any other deviation clears both vectors so Prepared finds nothing.
void TRowBuilder::PrepareSums(TDeviation d, const std::vector<int64_t>& factors)
{
    PreparedFactors_ = factors;
    PreparedSums_.assign(factors.size(), TTermSum{});
    switch (d) {
    case TDeviation::Oadev:
        SecondDifferenceSquares(Series_, factors, PreparedSums_);
        break;
    case TDeviation::Mdev:
    case TDeviation::Tdev:
        ModifiedDifferenceSquares(Series_, factors, PreparedSums_);
        break;
    case TDeviation::Ohdev:
        ThirdDifferenceSquares(Series_, factors, PreparedSums_);
        break;
    default:
        PreparedFactors_.clear();
        PreparedSums_.clear();
        break;
    }
}

TRowBuilder::TNoise TRowBuilder::Alpha(TDeviation d, int64_t m, int64_t stride) const
{
    if (FixedAlpha_)
        return {*FixedAlpha_, std::nullopt};
    // A Theo row at factor m stands at tau = 0.75 m tau0: its noise is the
    // one the Allan family sees at that tau.
    const bool allanPart = d == TDeviation::Theoh && m <= TheoHybridAllanLimit(Series_.Size());
    if (IsTheoDeviation(d) && !allanPart)
        m = std::max<int64_t>(1, 3 * m / 4);
    const bool complete = Series_.GapRuns() == 0;
    auto enough = [](const TDecimatedStatistics& acc) {
        return acc.Count(1) >= kMinB1Points && acc.Count(2) >= 1;
    };
    // The lookup is a binary search, so NoiseFactors_ must be ascending; a factor Prepare did not
    // cover gets statistics of its own.
    const auto it = std::lower_bound(NoiseFactors_.begin(), NoiseFactors_.end(), m);
    std::optional<TDecimatedStatistics> own;
    if (it == NoiseFactors_.end() || *it != m)
        own.emplace(Series_.X(), m, complete);
    const TDecimatedStatistics* acc = own ? &*own : &Noise_[static_cast<size_t>(it - NoiseFactors_.begin())];
    // Too few decimated points at M: the type is identified at the largest
    // factor below M that has enough, whatever other rows were asked for; if
    // none has, white FM is assumed. The row says which.
    std::optional<int64_t> from;
    // Bisection between lo = 0 and hi = m, keeping lo as a factor with enough points (or 0) and hi
    // as one without. Example for m = 8: mid 4 enough (lo 4), mid 6 not (hi 6), mid 5 enough (lo
    // 5): the type is taken at 5, after about log2 m probes.
    if (!enough(*acc)) {
        int64_t lo = 0; // largest factor known to have enough (0: none)
        int64_t hi = m; // smallest known not to
        std::optional<TDecimatedStatistics> best;
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            TDecimatedStatistics probe(Series_.X(), mid, complete);
            if (enough(probe)) {
                lo = mid;
                best.emplace(std::move(probe));
            } else
                hi = mid;
        }
        // No factor below m had enough points: alpha 0 is returned with From 0 marking that no
        // factor was used.
        if (!best)
            return {0, int64_t{0}};
        own.emplace(std::move(*best));
        acc = &*own;
        m = lo;
        from = lo;
    }
    // White versus flicker PM needs Mod sigma^2 / sigma^2, computed only
    // when B1 asks; the overlapping sums at the row's stride.
    const int64_t s =
        (d == TDeviation::Oadev || d == TDeviation::Mdev || d == TDeviation::Tdev || d == TDeviation::Ohdev)
            ? stride
            : 1;
    const auto ratio = [&]() -> std::optional<double> {
        const TTermSum mod = ModifiedDifferenceSquares(Series_, m, s);
        const TTermSum plain = SecondDifferenceSquares(Series_, m, s);
        // A zero or NaN plain sum makes the ratio undefined, so none is offered rather than
        // dividing by it.
        if (mod.Terms == 0 || plain.Terms == 0 || !(plain.SumSquares > 0))
            return std::nullopt;
        return ModifiedAllanVariance(mod, m, Tau0_) / AllanVariance(plain, m, Tau0_);
    };
    return {IdentifyNoise(*acc, IsHadamard(d) ? TNoiseFamily::Hadamard : TNoiseFamily::Allan, m, ratio, 0),
            from};
}

std::optional<TStabilityRow> TRowBuilder::Row(TDeviation d, int64_t factor, int64_t rowStride) const
{
    TStabilityRow row;
    row.Af = factor;
    row.Tau = static_cast<double>(factor) * Tau0_;
    // TIE rms and MTIE return before Alpha runs: their rows carry no noise type, EDF or limits.
    if (d == TDeviation::Tierms) {
        const TTermSum tie = TieSquares(Series_, factor);
        if (tie.Terms == 0)
            return std::nullopt;
        row.N = tie.Terms;
        row.Sigma = TieRms(tie);
        row.Variance = *row.Sigma * *row.Sigma;
        return row;
    }
    if (d == TDeviation::Mtie) {
        const TMtie r = Mtie(Series_, factor);
        if (r.Windows == 0)
            return std::nullopt;
        row.N = r.Windows;
        row.Sigma = r.Value;
        row.Variance = r.Value * r.Value;
        return row;
    }

    TTermSum sum;
    double variance = 0.0;
    double edf = 0.0;
    const TNoise noise = Alpha(d, factor, rowStride);
    const int alpha = noise.Alpha;
    row.AlphaAf = noise.From;
    const double m = static_cast<double>(factor);
    switch (d) {
    case TDeviation::Adev:
    case TDeviation::Oadev: {
        // Adev is the non-overlapping form, stride equal to factor; Oadev uses the row's stride,
        // and only stride 1 can hit the prepared sums.
        const int64_t stride = d == TDeviation::Adev ? factor : rowStride;
        sum = Prepared(factor, stride).value_or(TTermSum{});
        if (sum.Terms == 0)
            sum = SecondDifferenceSquares(Series_, factor, stride);
        if (sum.Terms == 0)
            return std::nullopt;
        variance = AllanVariance(sum, factor, Tau0_);
        // The fourth argument is factor over stride: factor 8 at stride 1 gives 8, the
        // non-overlapping Adev always 1.
        edf = GreenhallEdf(alpha, 2, factor, TVarianceFilter::Unmodified, m / static_cast<double>(stride),
                           sum.Terms);
        break;
    }
    case TDeviation::Mdev:
    case TDeviation::Tdev:
        sum = Prepared(factor, rowStride).value_or(TTermSum{});
        if (sum.Terms == 0)
            sum = ModifiedDifferenceSquares(Series_, factor, rowStride);
        if (sum.Terms == 0)
            return std::nullopt;
        variance = d == TDeviation::Mdev ? ModifiedAllanVariance(sum, factor, Tau0_)
                                         : TimeVariance(sum, factor, Tau0_);
        edf = GreenhallEdf(alpha, 2, factor, TVarianceFilter::Modified, m / static_cast<double>(rowStride),
                           sum.Terms);
        break;
    case TDeviation::Hdev:
    case TDeviation::Ohdev: {
        const int64_t stride = d == TDeviation::Hdev ? factor : rowStride;
        sum = Prepared(factor, stride).value_or(TTermSum{});
        if (sum.Terms == 0)
            sum = ThirdDifferenceSquares(Series_, factor, stride);
        if (sum.Terms == 0)
            return std::nullopt;
        variance = HadamardVariance(sum, factor, Tau0_);
        edf = GreenhallEdf(alpha, 3, factor, TVarianceFilter::Unmodified, m / static_cast<double>(stride),
                           sum.Terms);
        break;
    }
    case TDeviation::Totdev: {
        sum = Reflected().SecondDifferenceSquares(factor);
        if (sum.Terms == 0)
            return std::nullopt;
        variance = TotalVariance(sum, factor, Tau0_);
        // The EDF counts the points the terms can use, not the span of the
        // record: 200 points spread over 1000 carry 200 points' worth.
        edf = TotalVarianceEdf(alpha, Series_.ValidPoints(), factor);
        // Fallback when the total-variance EDF is zero, negative or NaN. Example: 200 valid points
        // at factor 50 give 200 - 100 = 100 terms, never fewer than 1.
        if (!(edf > 0.0))
            edf = GreenhallEdf(alpha, 2, factor, TVarianceFilter::Unmodified, m,
                               std::max<int64_t>(1, Series_.ValidPoints() - 2 * factor));
        break;
    }
    // Both cases returned above; listed so they do not reach the default branch.
    case TDeviation::Mtie:
    case TDeviation::Tierms:
        break;
    default: {
        const auto r = NewFamilyRow(d, factor, alpha);
        if (!r)
            return std::nullopt;
        sum = r->Sum;
        variance = r->Variance;
        edf = r->Edf;
        row.Tau = r->Tau;
        // Records which estimator produced a Theoh row: the Allan part up to the hybrid limit,
        // Theo1 with bias ratio beyond it.
        if (d == TDeviation::Theoh)
            row.Part = factor > TheoHybridAllanLimit(Series_.Size()) ? TDeviation::Theobr : TDeviation::Oadev;
        break;
    }
    }
    row.N = sum.Terms;
    row.Alpha = alpha;
    row.Variance = variance;
    row.Sigma = std::sqrt(variance);
    row.Edf = edf;
    // Limits are set only when ConfidenceLimits yields them; otherwise Min and Max keep their
    // defaults.
    if (const auto ci = ConfidenceLimits(*row.Sigma, edf, Cf_)) {
        row.Min = ci->Min;
        row.Max = ci->Max;
    }
    return row;
}

// Only the last factor matters: levels is the largest k with 2^k - 1 at most factors.back(),
// capped at 62 to keep the shift within int64. Example: back 100 gives rows at 1, 3, 7, 15, 31,
// 63. factors must not be empty.
std::vector<TStabilityRow> TRowBuilder::MtieOctaveRows(const std::vector<int64_t>& factors) const
{
    int levels = 0;
    while (levels < 62 && (int64_t{1} << (levels + 1)) - 1 <= factors.back())
        ++levels;
    const std::vector<TMtie> all = MtieOctaves(Series_, levels);
    std::vector<TStabilityRow> rows;
    for (int k = 1; k <= levels; ++k) {
        const TMtie& r = all[static_cast<size_t>(k - 1)];
        if (r.Windows == 0)
            continue;
        TStabilityRow row;
        row.Af = (int64_t{1} << k) - 1;
        row.Tau = static_cast<double>(row.Af) * Tau0_;
        row.N = r.Windows;
        row.Sigma = r.Value;
        row.Variance = r.Value * r.Value;
        rows.push_back(row);
    }
    return rows;
}

std::optional<TRowBuilder::TVarianceEdf> TRowBuilder::NewFamilyRow(TDeviation d, int64_t factor,
                                                                   int alpha) const
{
    TVarianceEdf r;
    r.Tau = static_cast<double>(factor) * Tau0_;
    const int64_t points = Series_.ValidPoints();
    const double m = static_cast<double>(factor);
    switch (d) {
    case TDeviation::Mtotdev:
    case TDeviation::Ttotdev:
        // The subsequence helper is made on the first call and kept, so later factors reuse its
        // run transforms.
        r.Sum = PhaseSubsequences().Squares(factor);
        if (r.Sum.Terms == 0)
            return std::nullopt;
        r.Variance = d == TDeviation::Mtotdev ? ModifiedTotalVariance(r.Sum, factor, Tau0_)
                                              : TimeTotalVariance(r.Sum, factor, Tau0_);
        // Stable32's limits for the modified total deviations follow the
        // modified Allan variance's EDF (Greenhall) over the same terms at
        // the short taus of its tables; we take it at every tau.
        r.Edf = GreenhallEdf(alpha, 2, factor, TVarianceFilter::Modified, m, r.Sum.Terms);
        break;
    case TDeviation::Htotdev:
        // At m = 1 the subsequences are too short to detrend; Stable32 prints
        // the overlapping Hadamard deviation there.
        if (factor == 1) {
            r.Sum = ThirdDifferenceSquares(Series_, 1, 1);
            if (r.Sum.Terms == 0)
                return std::nullopt;
            r.Variance = HadamardVariance(r.Sum, 1, Tau0_);
            r.Edf = GreenhallEdf(alpha, 3, 1, TVarianceFilter::Unmodified, 1.0, r.Sum.Terms);
            break;
        }
        r.Sum = HadamardTotal().Squares(factor);
        if (r.Sum.Terms == 0)
            return std::nullopt;
        // The raw sum is scaled by a bias factor that depends on the noise type alpha.
        r.Variance = HadamardTotalVariance(r.Sum) * HadamardTotalBiasFactor(alpha);
        r.Edf = HadamardTotalVarianceEdf(alpha, points, factor);
        if (!(r.Edf > 0.0))
            r.Edf = GreenhallEdf(alpha, 3, factor, TVarianceFilter::Unmodified, m, r.Sum.Terms);
        break;
    case TDeviation::Theoh:
        // At or below the hybrid limit Theoh is the overlapping Allan variance at stride 1; above
        // it, control falls through to the Theo1 computation.
        if (factor <= TheoHybridAllanLimit(Series_.Size())) {
            r.Sum = SecondDifferenceSquares(Series_, factor, 1);
            if (r.Sum.Terms == 0)
                return std::nullopt;
            r.Variance = AllanVariance(r.Sum, factor, Tau0_);
            r.Edf = GreenhallEdf(alpha, 2, factor, TVarianceFilter::Unmodified, m, r.Sum.Terms);
            break;
        }
        [[fallthrough]];
    case TDeviation::Theo1:
    case TDeviation::Theobr: {
        // Odd factors produce no Theo row.
        if (factor % 2 != 0)
            return std::nullopt;
        r.Sum = Theo1Sums().Squares(factor);
        if (r.Sum.Terms == 0)
            return std::nullopt;
        // A Theo row at factor m stands at 0.75 m tau0, matching the factor mapping in Alpha.
        r.Tau = 0.75 * r.Tau;
        const double theo = Theo1Variance(r.Sum, factor, Tau0_);
        // Theo1 applies its own bias factor; Theobr and the upper part of Theoh use the ratio
        // TheoRatio computes once per builder, and give no row when that ratio is absent.
        if (d == TDeviation::Theo1)
            r.Variance = theo * Theo1BiasFactor(alpha);
        else if (const auto ratio = TheoRatio())
            r.Variance = theo * *ratio;
        else
            return std::nullopt;
        r.Edf = Theo1Edf(alpha, points, factor);
        break;
    }
    default:
        return std::nullopt;
    }
    return r;
}
