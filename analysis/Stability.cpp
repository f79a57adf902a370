#include "analysis/Stability.h"

#include "analysis/PhaseSeries.h"
#include "analysis/RowBuilder.h"
#include "analysis/TheoVariance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

std::string Number(int64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A result's header: what was computed over how many points, and the gaps
// the record says it has or its missing points show, whichever is more.
TStabilityResult StartResult(TDeviation d, const TPhaseData& data, const TPhaseSeries& series)
{
    TStabilityResult result;
    result.Deviation = d;
    result.Tau0 = data.Tau0;
    result.Points = static_cast<int64_t>(data.X.size());
    result.Gaps = std::max(data.Gaps, series.GapRuns());
    return result;
}

// A spacing that is not a positive number gives no rows; a confidence factor
// outside (0, 1) gives rows without limits. Either way the notes say why.
bool Usable(double tau0, double cf, TStabilityResult& result)
{
    if (!(cf > 0.0 && cf < 1.0))
        result.Notes.push_back("confidence factor must lie between 0 and 1: no confidence limits");
    if (tau0 > 0.0 && std::isfinite(tau0))
        return true;
    result.Notes.push_back("tau0 must be a positive number of seconds");
    return false;
}

bool IsMtieOctaveSet(const std::vector<int64_t>& f)
{
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] != (int64_t{2} << i) - 1)
            return false;
    return !f.empty();
}

} // namespace

TPhaseData PhaseFromFrequency(std::span<const double> frequency, double tau0, int64_t gaps)
{
    // A missing frequency value leaves the phase step over its interval
    // unknown: the phase point after it is missing, and the phase carries on
    // from the last known value, so the offset after the gap is arbitrary.
    // No term may span it; the estimators enforce that through the gap.
    TPhaseData out;
    out.Tau0 = tau0;
    out.Gaps = gaps;
    out.X.reserve(frequency.size() + 1);
    double x = 0.0;
    out.X.push_back(0.0);
    for (double y : frequency) {
        if (std::isnan(y)) {
            out.X.push_back(NAN);
            continue;
        }
        x += y * tau0;
        out.X.push_back(x);
    }
    return out;
}

int64_t LargestAveragingFactor(int64_t points, TDeviation d)
{
    if (points < 2)
        return 0;
    switch (d) {
    case TDeviation::Totdev:
        return (points - 1) / 2;
    case TDeviation::Mtie:
    case TDeviation::Tierms:
        return points - 1;
    case TDeviation::Mtotdev:
    case TDeviation::Ttotdev:
        return points / 3;
    case TDeviation::Htotdev:
        return (points - 1) / 3;
    case TDeviation::Theo1:
    case TDeviation::Theobr:
    case TDeviation::Theoh:
        return (points - 1) / 2 * 2;
    default:
        return (points - 1) / 4;
    }
}

std::vector<int64_t> AveragingFactors(const TTauSelection& sel, int64_t points, TDeviation d)
{
    const int64_t maxAf = LargestAveragingFactor(points, d);
    std::vector<int64_t> out;
    switch (sel.Spacing) {
    case TTauSpacing::Octave:
        // MTIE's octaves are windows of 2^k points (factors 2^k - 1), as
        // Stable32's fast MTIE computes them.
        for (int64_t p = 2; d == TDeviation::Mtie && p - 1 <= maxAf; p *= 2)
            out.push_back(p - 1);
        for (int64_t m = 1; d != TDeviation::Mtie && m <= maxAf; m *= 2)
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
        const int64_t unit = IsTheoDeviation(d) ? 2 : 1;
        const int64_t seventh = std::max<int64_t>(1, (points - 1) / 7);
        for (int64_t m = unit; m <= maxAf; m += unit * (1 + m / seventh))
            out.push_back(m);
        break;
    }
    case TTauSpacing::List:
        for (int64_t m : sel.Factors)
            if (m >= 1 && m <= maxAf)
                out.push_back(m);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        break;
    }
    if (d == TDeviation::Theo1 || d == TDeviation::Theobr)
        std::erase_if(out, [](int64_t m) { return m % 2 != 0; });
    if (d == TDeviation::Theoh) {
        // Allan rows up to a tenth of the record, TheoBR rows (even factors)
        // from the tau where the Allan rows stop.
        const int64_t k = TheoHybridAllanLimit(points);
        std::erase_if(out, [k](int64_t m) { return m > k && (m % 2 != 0 || 3 * m < 4 * k); });
    }
    return out;
}

TStabilityResult ComputeStability(TDeviation d, const TPhaseData& data, const TTauSelection& sel, double cf,
                                  std::optional<int> fixedAlpha)
{
    const TPhaseSeries series(data.X);
    TStabilityResult result = StartResult(d, data, series);
    if (!Usable(data.Tau0, cf, result))
        return result;
    const std::vector<int64_t> factors = AveragingFactors(sel, result.Points, d);
    if (sel.Spacing == TTauSpacing::List) {
        const int64_t maxAf = LargestAveragingFactor(result.Points, d);
        for (int64_t m : sel.Factors)
            if (m < 1 || m > maxAf)
                result.Notes.push_back("AF " + Number(m) + " left out: the largest for " +
                                       Number(result.Points) + " points is " + Number(maxAf));
            else if (std::find(factors.begin(), factors.end(), m) == factors.end())
                result.Notes.push_back("AF " + Number(m) + " left out: " + std::string(DeviationName(d)) +
                                       " takes even factors" +
                                       (d == TDeviation::Theoh ? " beyond the Allan part" : ""));
    }
    if (factors.empty()) {
        result.Notes.push_back("too few points (" + Number(series.ValidPoints()) +
                               ") for any averaging factor");
        return result;
    }

    TRowBuilder rows(series, data.Tau0, cf, fixedAlpha);
    if (d == TDeviation::Mtie && IsMtieOctaveSet(factors)) {
        result.Rows = rows.MtieOctaveRows(factors);
        for (int64_t m : factors)
            if (std::none_of(result.Rows.begin(), result.Rows.end(),
                             [m](const TStabilityRow& r) { return r.Af == m; }))
                result.Notes.push_back("AF " + Number(m) + " left out: no window without a gap");
        return result;
    }
    rows.Prepare(d, factors);
    for (int64_t m : factors) {
        if (auto row = rows.Row(d, m, 1))
            result.Rows.push_back(*row);
        else
            result.Notes.push_back("AF " + Number(m) + " left out: no term without a gap");
    }
    return result;
}

TStabilityResult ComputeStridedStability(TDeviation d, const TPhaseData& data, const TTauSelection& sel,
                                         const std::function<int64_t(int64_t)>& strideOf, double cf)
{
    const TPhaseSeries series(data.X);
    TStabilityResult result = StartResult(d, data, series);
    if (!Usable(data.Tau0, cf, result))
        return result;
    const TRowBuilder rows(series, data.Tau0, cf);
    for (int64_t m : AveragingFactors(sel, result.Points, d))
        if (auto row = rows.Row(d, m, std::max<int64_t>(1, strideOf(m))))
            result.Rows.push_back(*row);
    return result;
}

std::optional<TStabilityRow> ComputeStabilityRow(TDeviation d, const TPhaseData& data, int64_t m,
                                                 int64_t stride, double cf)
{
    if (m < 1 || stride < 1 || !(data.Tau0 > 0.0) || !std::isfinite(data.Tau0))
        return std::nullopt;
    const TPhaseSeries series(data.X);
    return TRowBuilder(series, data.Tau0, cf).Row(d, m, stride);
}
