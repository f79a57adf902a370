#include "analysis/Stability.h"

#include "analysis/PhaseSeries.h"
#include "analysis/RowBuilder.h"
#include "analysis/TheoVariance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

std::string Number(int64_t V)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

// A spacing that is not a positive number gives no rows; a confidence factor
// outside (0, 1) gives rows without limits. Either way the notes say why.
bool Usable(double Tau0, double Cf, TStabilityResult& Result)
{
    if (!(Cf > 0.0 && Cf < 1.0))
        Result.Notes.push_back("confidence factor must lie between 0 and 1: no confidence limits");
    if (Tau0 > 0.0 && std::isfinite(Tau0))
        return true;
    Result.Notes.push_back("tau0 must be a positive number of seconds");
    return false;
}

bool IsMtieOctaveSet(const std::vector<int64_t>& F)
{
    for (size_t i = 0; i < F.size(); ++i)
        if (F[i] != (int64_t{2} << i) - 1)
            return false;
    return !F.empty();
}

} // namespace

TPhaseData PhaseFromFrequency(std::span<const double> Y, double Tau0, int64_t Gaps)
{
    // A missing frequency value leaves the phase step over its interval
    // unknown: the phase point after it is missing, and the phase carries on
    // from the last known value, so the offset after the gap is arbitrary.
    // No term may span it; the estimators enforce that through the gap.
    TPhaseData out;
    out.Tau0 = Tau0;
    out.Gaps = Gaps;
    out.X.reserve(Y.size() + 1);
    double x = 0.0;
    out.X.push_back(0.0);
    for (double y : Y) {
        if (std::isnan(y)) {
            out.X.push_back(NAN);
            continue;
        }
        x += y * Tau0;
        out.X.push_back(x);
    }
    return out;
}

int64_t LargestAveragingFactor(int64_t Points, TDeviation D)
{
    if (Points < 2)
        return 0;
    switch (D) {
    case TDeviation::Totdev:
        return (Points - 1) / 2;
    case TDeviation::Mtie:
    case TDeviation::Tierms:
        return Points - 1;
    case TDeviation::Mtotdev:
    case TDeviation::Ttotdev:
        return Points / 3;
    case TDeviation::Htotdev:
        return (Points - 1) / 3;
    case TDeviation::Theo1:
    case TDeviation::Theobr:
    case TDeviation::Theoh:
        return (Points - 1) / 2 * 2;
    default:
        return (Points - 1) / 4;
    }
}

std::vector<int64_t> AveragingFactors(const TTauSelection& Sel, int64_t Points, TDeviation D)
{
    const int64_t maxAf = LargestAveragingFactor(Points, D);
    std::vector<int64_t> out;
    switch (Sel.Spacing) {
    case TTauSpacing::Octave:
        // MTIE's octaves are windows of 2^k points (factors 2^k - 1), as
        // Stable32's fast MTIE computes them.
        for (int64_t p = 2; D == TDeviation::Mtie && p - 1 <= maxAf; p *= 2)
            out.push_back(p - 1);
        for (int64_t m = 1; D != TDeviation::Mtie && m <= maxAf; m *= 2)
            out.push_back(m);
        break;
    case TTauSpacing::Decade:
        for (int64_t decade = 1; decade <= maxAf; decade *= 10)
            for (int64_t k : {1, 2, 4})
                if (k * decade <= maxAf)
                    out.push_back(k * decade);
        break;
    case TTauSpacing::All:
        for (int64_t m = 1; m <= maxAf; ++m)
            out.push_back(m);
        break;
    case TTauSpacing::Many: {
        // Stable32's many-tau spacing, as its Theo1 tables show it: steps of
        // one factor (two for the Theo family) that grow by one (two) at
        // every seventh of the record, so the points thin out towards the
        // longest taus.
        const int64_t unit = IsTheoDeviation(D) ? 2 : 1;
        const int64_t seventh = std::max<int64_t>(1, (Points - 1) / 7);
        for (int64_t m = unit; m <= maxAf; m += unit * (1 + m / seventh))
            out.push_back(m);
        break;
    }
    case TTauSpacing::List:
        for (int64_t m : Sel.Factors)
            if (m >= 1 && m <= maxAf)
                out.push_back(m);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        break;
    }
    if (D == TDeviation::Theo1 || D == TDeviation::Theobr)
        std::erase_if(out, [](int64_t m) { return m % 2 != 0; });
    if (D == TDeviation::Theoh) {
        // Allan rows up to a tenth of the record, TheoBR rows (even factors)
        // from the tau where the Allan rows stop.
        const int64_t k = TheoHybridAllanLimit(Points);
        std::erase_if(out, [k](int64_t m) { return m > k && (m % 2 != 0 || 3 * m < 4 * k); });
    }
    return out;
}

TStabilityResult ComputeStability(TDeviation D, const TPhaseData& Data, const TTauSelection& Sel, double Cf,
                                  std::optional<int> FixedAlpha)
{
    TStabilityResult result;
    result.Deviation = D;
    result.Tau0 = Data.Tau0;
    result.Points = static_cast<int64_t>(Data.X.size());
    const TPhaseSeries series(Data.X);
    result.Gaps = std::max(Data.Gaps, series.GapRuns());

    if (!Usable(Data.Tau0, Cf, result))
        return result;
    const std::vector<int64_t> factors = AveragingFactors(Sel, result.Points, D);
    if (Sel.Spacing == TTauSpacing::List) {
        const int64_t maxAf = LargestAveragingFactor(result.Points, D);
        for (int64_t m : Sel.Factors)
            if (m < 1 || m > maxAf)
                result.Notes.push_back("AF " + Number(m) + " left out: the largest for " +
                                       Number(result.Points) + " points is " + Number(maxAf));
            else if (std::find(factors.begin(), factors.end(), m) == factors.end())
                result.Notes.push_back("AF " + Number(m) + " left out: " + std::string(DeviationName(D)) +
                                       " takes even factors" +
                                       (D == TDeviation::Theoh ? " beyond the Allan part" : ""));
    }
    if (factors.empty()) {
        result.Notes.push_back("too few points (" + Number(series.ValidPoints()) +
                               ") for any averaging factor");
        return result;
    }

    TRowBuilder rows(series, Data.Tau0, Cf, FixedAlpha);
    if (D == TDeviation::Mtie && IsMtieOctaveSet(factors)) {
        result.Rows = rows.MtieOctaveRows(factors);
        for (int64_t m : factors)
            if (std::none_of(result.Rows.begin(), result.Rows.end(),
                             [m](const TStabilityRow& r) { return r.Af == m; }))
                result.Notes.push_back("AF " + Number(m) + " left out: no window without a gap");
        return result;
    }
    rows.Prepare(D, factors);
    for (int64_t m : factors) {
        if (auto row = rows.Row(D, m, 1))
            result.Rows.push_back(*row);
        else
            result.Notes.push_back("AF " + Number(m) + " left out: no term without a gap");
    }
    return result;
}

TStabilityResult ComputeStridedStability(TDeviation D, const TPhaseData& Data, const TTauSelection& Sel,
                                         const std::function<int64_t(int64_t)>& StrideOf, double Cf)
{
    TStabilityResult result;
    result.Deviation = D;
    result.Tau0 = Data.Tau0;
    result.Points = static_cast<int64_t>(Data.X.size());
    const TPhaseSeries series(Data.X);
    result.Gaps = std::max(Data.Gaps, series.GapRuns());
    if (!Usable(Data.Tau0, Cf, result))
        return result;
    const TRowBuilder rows(series, Data.Tau0, Cf);
    for (int64_t m : AveragingFactors(Sel, result.Points, D))
        if (auto row = rows.Row(D, m, std::max<int64_t>(1, StrideOf(m))))
            result.Rows.push_back(*row);
    return result;
}

std::optional<TStabilityRow> ComputeStabilityRow(TDeviation D, const TPhaseData& Data, int64_t M,
                                                 int64_t Stride, double Cf)
{
    if (M < 1 || Stride < 1 || !(Data.Tau0 > 0.0) || !std::isfinite(Data.Tau0))
        return std::nullopt;
    const TPhaseSeries series(Data.X);
    return TRowBuilder(series, Data.Tau0, Cf).Row(D, M, Stride);
}
