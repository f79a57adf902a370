#include "analysis/CorneredHat.h"

#include "analysis/ChiSquared.h"
#include "analysis/Stability.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

int HatPairIndex(int i, int j, int sources)
{
    if (i > j)
        std::swap(i, j);
    // Pairs in the order (0,1), (0,2), ..., (0,n-1), (1,2), ...
    return i * sources - i * (i + 1) / 2 + (j - i - 1);
}

std::vector<double> HatSourceVariances(const std::vector<double>& pairVariances, int sources)
{
    // Least squares of var(i-j) = v(i) + v(j) over all pairs:
    // v(i) = (S(i) - S / (n-1)) / (n-2), with S(i) the sum over the pairs that
    // hold i and S the sum over all pairs. For n = 3 this is the classical
    // v(1) = (s12 + s13 - s23) / 2.
    const int n = sources;
    double total = 0.0;
    for (double s : pairVariances)
        total += s;
    std::vector<double> v(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double own = 0.0;
        for (int j = 0; j < n; ++j)
            if (j != i)
                own += pairVariances[HatPairIndex(i, j, n)];
        v[i] = (own - total / (n - 1)) / (n - 2);
    }
    return v;
}

namespace {

TPhaseData Difference(const TPhaseData& a, const TPhaseData* b)
{
    TPhaseData d;
    d.Tau0 = a.Tau0;
    d.X.resize(a.X.size());
    bool inGap = false;
    for (size_t k = 0; k < a.X.size(); ++k) {
        const double x = b ? a.X[k] - b->X[k] : a.X[k];
        d.X[k] = x;
        const bool gap = std::isnan(x);
        if (gap && !inGap)
            ++d.Gaps;
        inGap = gap;
    }
    return d;
}

int64_t CountGaps(const std::vector<TPhaseData>& measured)
{
    int64_t gaps = 0;
    bool inGap = false;
    const size_t len = measured.front().X.size();
    for (size_t k = 0; k < len; ++k) {
        bool gap = false;
        for (const TPhaseData& m : measured)
            gap = gap || std::isnan(m.X[k]);
        if (gap && !inGap)
            ++gaps;
        inGap = gap;
    }
    return gaps;
}

} // namespace

double HatVarianceSpread(int source, int sources, const std::vector<double>& pairVariances,
                         const std::vector<double>& pairEdf, const std::vector<double>& sourceVariances)
{
    // var(v_i) = sum over pairs p, q of c_p c_q cov(s_p, s_q), with the
    // Gaussian sample-variance covariances: cov(s_p, s_p) = 2 s_p^2 / edf_p,
    // and two pairs that share source k co-vary by 2 v_k^2 / sqrt(edf_p edf_q).
    // Two different pairs share at most one source, so with w_p = c_p /
    // sqrt(edf_p) the cross terms of source k sum to 2 v_k^2 (W_k^2 - Q_k),
    // W_k and Q_k the sums of w_p and w_p^2 over the pairs that hold k: the
    // cost is one pass over the pairs instead of one over all pairs of pairs
    // (which took the live window a fifth of a second at 25 sources).
    const int n = sources;
    auto coefficient = [&](int a, int b) {
        return ((a == source || b == source) ? 1.0 : 0.0) / (n - 2) - 1.0 / ((n - 1) * (n - 2));
    };
    std::vector<double> w(static_cast<size_t>(n), 0.0), q(static_cast<size_t>(n), 0.0);
    double var = 0.0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const int p = HatPairIndex(a, b, n);
            if (pairEdf[p] <= 0.0)
                return 0.0;
            const double c = coefficient(a, b);
            var += c * c * 2.0 * pairVariances[p] * pairVariances[p] / pairEdf[p];
            const double wp = c / std::sqrt(pairEdf[p]);
            for (int k : {a, b}) {
                w[static_cast<size_t>(k)] += wp;
                q[static_cast<size_t>(k)] += wp * wp;
            }
        }
    for (int k = 0; k < n; ++k) {
        const double vk = std::max(sourceVariances[static_cast<size_t>(k)], 0.0);
        var += 2.0 * vk * vk *
               (w[static_cast<size_t>(k)] * w[static_cast<size_t>(k)] - q[static_cast<size_t>(k)]);
    }
    return var;
}

THatResult ComputeCorneredHat(TDeviation d, const std::vector<TPhaseData>& measured,
                              const std::vector<std::string>& measuredNames, bool includeReference,
                              const std::string& referenceName, const TTauSelection& sel, double cf)
{
    if (d != TDeviation::Oadev && d != TDeviation::Mdev && d != TDeviation::Tdev)
        throw std::invalid_argument("the cornered hat takes oadev, mdev or tdev");
    if (measuredNames.size() != measured.size())
        throw std::invalid_argument("one name per series is needed");
    const int n = static_cast<int>(measured.size()) + (includeReference ? 1 : 0);
    if (n < 3)
        throw std::invalid_argument("the cornered hat needs at least three sources");
    for (const TPhaseData& m : measured) {
        if (m.X.size() != measured.front().X.size())
            throw std::invalid_argument("the series must cover the same reports");
        if (m.Tau0 != measured.front().Tau0)
            throw std::invalid_argument("the series must have the same tau0");
    }

    // Source k's series against the common reference; the reference itself,
    // when it is a source, is source 0 with no series (zero against itself).
    std::vector<const TPhaseData*> series;
    std::vector<std::string> names;
    if (includeReference) {
        series.push_back(nullptr);
        names.push_back(referenceName);
    }
    for (size_t k = 0; k < measured.size(); ++k) {
        series.push_back(&measured[k]);
        names.push_back(measuredNames[k]);
    }

    THatResult result;
    result.Deviation = d;
    result.Tau0 = measured.front().Tau0;
    result.Points = static_cast<int64_t>(measured.front().X.size());
    result.Gaps = CountGaps(measured);

    // Every pair at the same averaging factors, so that the rows line up.
    TTauSelection list;
    list.Spacing = TTauSpacing::List;
    list.Factors = AveragingFactors(sel, result.Points, d);

    const int pairs = n * (n - 1) / 2;
    std::vector<TStabilityResult> pairResults(pairs);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // (i - j) = (i - ref) - (j - ref); with source 0 the reference
            // the pair is just -(j - ref), whose variance is the same.
            const TPhaseData diff =
                series[i] ? Difference(*series[i], series[j]) : Difference(*series[j], nullptr);
            pairResults[HatPairIndex(i, j, n)] = ComputeStability(d, diff, list, cf);
        }

    // Only taus that every pair could estimate.
    std::map<int64_t, std::vector<const TStabilityRow*>> byAf;
    for (int p = 0; p < pairs; ++p)
        for (const TStabilityRow& row : pairResults[p].Rows)
            byAf[row.Af].push_back(&row);

    result.Sources.resize(n);
    for (int i = 0; i < n; ++i)
        result.Sources[i].Name = names[i];

    for (const auto& [af, rows] : byAf) {
        if (static_cast<int>(rows.size()) != pairs) {
            result.Notes.push_back("tau " + std::to_string(af) +
                                   " x tau0 left out: not every pair has enough points");
            continue;
        }
        std::vector<double> s(pairs), edf(pairs);
        int64_t minN = std::numeric_limits<int64_t>::max();
        for (int p = 0; p < pairs; ++p) {
            s[p] = *rows[p]->Sigma * *rows[p]->Sigma;
            edf[p] = rows[p]->Edf;
            minN = std::min(minN, rows[p]->N);
        }
        const std::vector<double> v = HatSourceVariances(s, n);

        for (int i = 0; i < n; ++i) {
            TStabilityRow out;
            out.Af = af;
            out.Tau = rows[0]->Tau;
            out.N = minN;
            out.Variance = v[i];
            if (v[i] > 0.0)
                out.Sigma = std::sqrt(v[i]);
            const double spread = HatVarianceSpread(i, n, s, edf, v);
            if (spread > 0.0) {
                // v(i) is a difference of pair variances, not a chi-squared
                // variable, so its interval is symmetric about the estimate:
                // v +- z sd. The lower limit goes where it is not positive;
                // the upper one bounds even a negative estimate.
                const double z = std::sqrt(ChiSquaredQuantile(cf, 1.0));
                const double sd = std::sqrt(spread);
                if (v[i] - z * sd > 0.0)
                    out.Min = std::sqrt(v[i] - z * sd);
                if (v[i] + z * sd > 0.0)
                    out.Max = std::sqrt(v[i] + z * sd);
                if (v[i] > 0.0)
                    out.Edf = 2.0 * v[i] * v[i] / spread;
            }
            result.Sources[i].Rows.push_back(out);
        }
    }
    return result;
}
