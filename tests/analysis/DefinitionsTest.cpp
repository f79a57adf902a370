// Every estimator against the textbook definitions (NIST SP 1065, section 5)
// written out as plain loops, at every averaging factor, on a record with
// gaps: a term enters only when the whole stretch of phase it spans is
// there. The loops here are deliberately naive (the MDEV one is the triple
// loop the engine avoids).

#include <gtest/gtest.h>

#include "analysis/Stability.h"

#include <cmath>
#include <optional>
#include <random>

namespace {

using TX = std::vector<double>;

// Returns true only when every index from first to last lies inside x and none of those points is
// NaN; an out-of-range end gives false rather than reading past the record, so a term near either
// edge is dropped instead of failing.
bool Complete(const TX& x, int64_t first, int64_t last)
{
    if (first < 0 || last >= static_cast<int64_t>(x.size()))
        return false;
    for (int64_t i = first; i <= last; ++i)
        if (std::isnan(x[static_cast<size_t>(i)]))
            return false;
    return true;
}

// One reference value: Sigma from the plain loop and N, the number of terms that entered its sum,
// both compared against the engine's row.
struct TPlain {
    double Sigma = 0.0;
    int64_t N = 0;
};

double At(const TX& x, int64_t i)
{
    return x[static_cast<size_t>(i)];
}

// Stride m gives the non-overlapping deviation and stride 1 the overlapping one. Each term is a
// second difference spanning 2m+1 points, all of which must be present. Example: 173 points, m 1,
// stride 1 and no gaps give starts 0..170, so 171 terms.
TPlain Allan(const TX& x, int64_t m, double tau0, int64_t stride)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 2 * m < static_cast<int64_t>(x.size()); i += stride)
        if (Complete(x, i, i + 2 * m)) {
            const double d = At(x, i + 2 * m) - 2 * At(x, i + m) + At(x, i);
            s += d * d;
            ++n;
        }
    const double tau = m * tau0;
    return {std::sqrt(s / (2 * tau * tau * n)), n};
}

// Same scheme as Allan with a third difference over 3m+1 points and 6 in place of 2 in the
// normaliser.
TPlain Hadamard(const TX& x, int64_t m, double tau0, int64_t stride)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * m < static_cast<int64_t>(x.size()); i += stride)
        if (Complete(x, i, i + 3 * m)) {
            const double d = At(x, i + 3 * m) - 3 * At(x, i + 2 * m) + 3 * At(x, i + m) - At(x, i);
            s += d * d;
            ++n;
        }
    const double tau = m * tau0;
    return {std::sqrt(s / (6 * tau * tau * n)), n};
}

// For each start j, the window j..j+3m-1 must be complete; inner sums m second differences, and
// the square of that sum is divided by m² as well as tau². Example: m 2 needs 6 points in a row.
TPlain Modified(const TX& x, int64_t m, double tau0)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t j = 0; j + 3 * m - 1 < static_cast<int64_t>(x.size()); ++j)
        if (Complete(x, j, j + 3 * m - 1)) {
            double inner = 0.0;
            for (int64_t i = j; i < j + m; ++i)
                inner += At(x, i + 2 * m) - 2 * At(x, i + m) + At(x, i);
            s += inner * inner;
            ++n;
        }
    const double tau = m * tau0;
    return {std::sqrt(s / (2 * m * m * tau * tau * n)), n};
}

// Only NaNs at the two ends are trimmed; interior NaNs stay, and any centre whose span c-m..c+m
// reaches one, directly or through its mirror image, is skipped.
TPlain Total(const TX& record, int64_t m, double tau0)
{
    // The record runs from its first to its last valid point; reflected
    // about those: x*(1-j) = 2x(1) - x(1+j), x*(N+j) = 2x(N) - x(N-j),
    // centres 2 .. N-1.
    size_t first = 0, last = record.size() - 1;
    while (std::isnan(record[first]))
        ++first;
    while (std::isnan(record[last]))
        --last;
    const TX X(record.begin() + static_cast<std::ptrdiff_t>(first),
               record.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    const int64_t n = static_cast<int64_t>(X.size());
    // Mirrors an index outside 0..n-1 about the end point. Example: n 10, m 3, centre 1 needs
    // ext(-2) = 2·X[0] − X[2].
    auto ext = [&](int64_t i) {
        if (i < 0)
            return 2 * At(X, 0) - At(X, -i);
        if (i >= n)
            return 2 * At(X, n - 1) - At(X, 2 * (n - 1) - i);
        return At(X, i);
    };
    double s = 0.0;
    int64_t terms = 0;
    for (int64_t c = 1; c <= n - 2; ++c) {
        bool ok = true;
        for (int64_t i = c - m; i <= c + m; ++i)
            ok = ok && !std::isnan(ext(i));
        if (!ok)
            continue;
        const double d = ext(c - m) - 2 * ext(c) + ext(c + m);
        s += d * d;
        ++terms;
    }
    const double tau = m * tau0;
    return {std::sqrt(s / (2 * tau * tau * terms)), terms};
}

// One subsequence of 3M points at N: detrended by the slope of its half
// means, reflected to 9M points, the mean of the 6M squared averages of M
// second differences. Nullopt when a point is missing.
std::optional<double> ReflectedWindow(const TX& v, int64_t n, int64_t m)
{
    // p = 3m points; a NaN anywhere in the window drops the whole window.
    const int64_t p = 3 * m;
    if (!Complete(v, n, n + p - 1))
        return std::nullopt;
    // The half means use h = p/2 points (rounded down) from each end; their centres lie p-h apart.
    // Example: m 1, p 3, h 1: slope = (v[n+2] − v[n]) / 2.
    const int64_t h = p / 2;
    double first = 0.0, last = 0.0;
    for (int64_t k = 0; k < h; ++k) {
        first += At(v, n + k);
        last += At(v, n + p - h + k);
    }
    const double slope = (last / h - first / h) / static_cast<double>(p - h);
    TX y(static_cast<size_t>(p));
    for (int64_t k = 0; k < p; ++k)
        y[static_cast<size_t>(k)] = At(v, n + k) - slope * k;
    // Reversed, forward, reversed again gives 3p = 9m points; the 2p averages below reach at most
    // index 9m-2, so all stay inside e.
    TX e;
    for (int64_t k = p - 1; k >= 0; --k)
        e.push_back(At(y, k));
    for (int64_t k = 0; k < p; ++k)
        e.push_back(At(y, k));
    for (int64_t k = p - 1; k >= 0; --k)
        e.push_back(At(y, k));
    double s = 0.0;
    for (int64_t i = 0; i < 2 * p; ++i) {
        double z = 0.0;
        for (int64_t j = i; j < i + m; ++j)
            z += At(e, j + 2 * m) - 2 * At(e, j + m) + At(e, j);
        z /= static_cast<double>(m);
        s += z * z;
    }
    return s / static_cast<double>(2 * p);
}

// Every start whose 3m points are all present contributes one window value; N counts those
// windows.
TPlain ModifiedTotal(const TX& x, int64_t m, double tau0)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * m <= static_cast<int64_t>(x.size()); ++i)
        if (const auto w = ReflectedWindow(x, i, m)) {
            s += *w;
            ++n;
        }
    const double tau = m * tau0;
    return {std::sqrt(s / (2 * tau * tau * n)), n};
}

// Works on fractional frequency y, the first differences of phase over tau0, so one NaN phase
// point spoils the two neighbouring y values. The result is already dimensionless, hence no tau in
// the normaliser.
TPlain HadamardTotal(const TX& x, int64_t m, double tau0)
{
    TX y;
    for (size_t i = 0; i + 1 < x.size(); ++i)
        y.push_back((x[i + 1] - x[i]) / tau0);
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * m <= static_cast<int64_t>(y.size()); ++i)
        if (const auto w = ReflectedWindow(y, i, m)) {
            s += *w;
            ++n;
        }
    return {std::sqrt(s / (6.0 * n)), n};
}

// Theo1 with Stable32's white PM bias factor, 0.4 (the tests fix alpha 2).
TPlain Theo1(const TX& x, int64_t m, double tau0)
{
    double s = 0.0;
    int64_t starts = 0;
    // A start needs only the m+1 points i..i+m complete. For each d below m/2 a term is weighted
    // by 1/(m/2 − d); with m 4 the weights are 1/2 and 1. N counts starts times m/2.
    for (int64_t i = 0; i + m < static_cast<int64_t>(x.size()); ++i) {
        if (!Complete(x, i, i + m))
            continue;
        ++starts;
        for (int64_t d = 0; d < m / 2; ++d) {
            const double t = (At(x, i) - At(x, i - d + m / 2)) + (At(x, i + m) - At(x, i + d + m / 2));
            s += t * t / static_cast<double>(m / 2 - d);
        }
    }
    const double tau = m * tau0;
    return {std::sqrt(0.4 * s / (0.75 * starts * tau * tau)), starts * (m / 2)};
}

// Unlike the others, only the two end points of each m-step must be present, not those between
// them.
TPlain Tie(const TX& x, int64_t m)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + m < static_cast<int64_t>(x.size()); ++i)
        if (!std::isnan(At(x, i)) && !std::isnan(At(x, i + m))) {
            const double d = At(x, i + m) - At(x, i);
            s += d * d;
            ++n;
        }
    return {std::sqrt(s / n), n};
}

// The largest peak-to-peak span of any complete window of m+1 points; N counts the windows, not
// the spans.
TPlain MaxTie(const TX& x, int64_t m)
{
    double best = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + m < static_cast<int64_t>(x.size()); ++i)
        if (Complete(x, i, i + m)) {
            double lo = At(x, i), hi = At(x, i);
            for (int64_t k = i; k <= i + m; ++k) {
                lo = std::min(lo, At(x, k));
                hi = std::max(hi, At(x, k));
            }
            best = std::max(best, hi - lo);
            ++n;
        }
    return {best, n};
}

// Tdev and Ttotdev scale the modified results by tau/sqrt(3); Htotdev falls back to the
// overlapping Hadamard at m 1. Theobr and Theoh have no loop here and give nullopt, as does any
// factor where no term fits, so the engine must leave that row out.
std::optional<TPlain> Plain(TDeviation d, const TX& x, int64_t m, double tau0)
{
    std::optional<TPlain> r;
    switch (d) {
    case TDeviation::Adev:
        r = Allan(x, m, tau0, m);
        break;
    case TDeviation::Oadev:
        r = Allan(x, m, tau0, 1);
        break;
    case TDeviation::Mdev:
        r = Modified(x, m, tau0);
        break;
    case TDeviation::Tdev:
        r = Modified(x, m, tau0);
        r->Sigma *= m * tau0 / std::sqrt(3.0);
        break;
    case TDeviation::Hdev:
        r = Hadamard(x, m, tau0, m);
        break;
    case TDeviation::Ohdev:
        r = Hadamard(x, m, tau0, 1);
        break;
    case TDeviation::Totdev:
        r = Total(x, m, tau0);
        break;
    case TDeviation::Mtie:
        r = MaxTie(x, m);
        break;
    case TDeviation::Mtotdev:
        r = ModifiedTotal(x, m, tau0);
        break;
    case TDeviation::Ttotdev:
        r = ModifiedTotal(x, m, tau0);
        r->Sigma *= m * tau0 / std::sqrt(3.0);
        break;
    case TDeviation::Htotdev:
        r = m == 1 ? Hadamard(x, 1, tau0, 1) : HadamardTotal(x, m, tau0);
        break;
    case TDeviation::Theo1:
        r = Theo1(x, m, tau0);
        break;
    case TDeviation::Tierms:
        r = Tie(x, m);
        break;
    case TDeviation::Theobr:
    case TDeviation::Theoh:
        break;
    }
    if (!r)
        return std::nullopt;
    if (r->N == 0)
        return std::nullopt;
    return r;
}

// Cumulative Gaussian steps plus white noise of standard deviation 0.3; the fixed seed makes each
// record repeatable.
TX RandomWalk(int n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    TX x;
    double w = 0.0;
    for (int i = 0; i < n; ++i) {
        w += g(rng);
        x.push_back(w + 0.3 * g(rng));
    }
    return x;
}

// The deviations Plain has loops for; Theobr and Theoh are not listed.
constexpr TDeviation kAll[] = {
    TDeviation::Adev,    TDeviation::Oadev,  TDeviation::Mdev,  TDeviation::Tdev,    TDeviation::Hdev,
    TDeviation::Ohdev,   TDeviation::Totdev, TDeviation::Mtie,  TDeviation::Mtotdev, TDeviation::Ttotdev,
    TDeviation::Htotdev, TDeviation::Theo1,  TDeviation::Tierms};

// Computes every factor at once (confidence 0.683, alpha 2) and then walks the same factors: rows
// must appear in that order, skipping exactly those without a plain term, and match to a relative
// 1e-12. The final check rules out extra rows.
void ExpectDefinitions(const TX& x, double tau0)
{
    TPhaseData d;
    d.X = x;
    d.Tau0 = tau0;
    for (TDeviation D : kAll) {
        SCOPED_TRACE(std::string(DeviationName(D)));
        // White PM: no bias correction of the total deviations, Theo1's 0.4.
        const TStabilityResult r = ComputeStability(D, d, TTauSelection{TTauSpacing::All, {}}, 0.683, 2);
        size_t row = 0;
        for (int64_t m :
             AveragingFactors(TTauSelection{TTauSpacing::All, {}}, static_cast<int64_t>(x.size()), D)) {
            const std::optional<TPlain> want = Plain(D, x, m, tau0);
            if (!want)
                continue; // no term fits between the gaps: the row is left out
            ASSERT_LT(row, r.Rows.size()) << "AF " << m;
            const TStabilityRow& got = r.Rows[row++];
            EXPECT_EQ(got.Af, m);
            EXPECT_EQ(got.N, want->N) << "AF " << m;
            EXPECT_NEAR(got.Sigma.value(), want->Sigma, 1e-12 * want->Sigma) << "AF " << m;
        }
        EXPECT_EQ(row, r.Rows.size());
    }
}

TEST(Definitions, EveryFactorWithoutGaps)
{
    // An odd length and a tau0 other than 1 check the scaling by tau.
    ExpectDefinitions(RandomWalk(173, 11), 0.5);
}

TEST(Definitions, EveryFactorWithGaps)
{
    TX x = RandomWalk(181, 12);
    // Gaps at both ends make Total trim, and the run 17..19 plus single points break the interior.
    for (int i : {0, 17, 18, 19, 90, 150, 180})
        x[static_cast<size_t>(i)] = NAN;
    ExpectDefinitions(x, 1.0);
}

TEST(Gaps, AreCountedLeftOutAndNeverFilled)
{
    TX x = RandomWalk(400, 13);
    x[200] = NAN;
    x[201] = NAN;
    TPhaseData d;
    d.X = x;
    const TStabilityResult r =
        ComputeStability(TDeviation::Oadev, d, TTauSelection{TTauSpacing::List, {1, 50}});
    EXPECT_EQ(r.Gaps, 1);
    ASSERT_EQ(r.Rows.size(), 2u);
    // Each side of the gap contributes its own terms only: 200 - 2 + 198 - 2.
    EXPECT_EQ(r.Rows[0].N, 394);
    // At m 50 the left run of 200 points gives 100 terms and the right run of 198 gives 98.
    EXPECT_EQ(r.Rows[1].N, 200 - 100 + 198 - 100);
    // Any value at the missing points would be a fill; none changes the result.
    for (double fill : {0.0, 1e6}) {
        TPhaseData filled = d;
        filled.X[200] = filled.X[201] = fill;
        EXPECT_NE(ComputeStability(TDeviation::Oadev, filled, TTauSelection{}).Rows[0].Sigma,
                  r.Rows[0].Sigma);
    }
    // A gap the reader reports is kept even where the series shows none.
    TPhaseData told = d;
    // The reader's count of 3 wins over the single gap found in the series.
    told.Gaps = 3;
    EXPECT_EQ(ComputeStability(TDeviation::Oadev, told, TTauSelection{}).Gaps, 3);
}

TEST(Gaps, AFrequencyGapBreaksThePhase)
{
    const std::vector<double> y = {1, 2, NAN, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const TPhaseData d = PhaseFromFrequency(y, 2.0, 1);
    ASSERT_EQ(d.X.size(), y.size() + 1);
    EXPECT_EQ(d.Tau0, 2.0);
    EXPECT_EQ(d.Gaps, 1);
    // Phase builds up as x[k+1] = x[k] + y[k]·tau0: 0, 2, 6, and the unknown y[2] makes x[3] NaN.
    EXPECT_EQ(d.X[2], 6.0);
    EXPECT_TRUE(std::isnan(d.X[3]));
    // No OADEV term at factor 2 may use the unknown step y[2], even where it
    // does not touch the missing phase point (x[2], x[4], x[6]).
    const auto row = ComputeStabilityRow(TDeviation::Oadev, d, 2);
    ASSERT_TRUE(row);
    // 13 points give 9 terms at factor 2; the 4 starts 0..3 whose span i..i+4 covers x[3] are
    // dropped, leaving 5.
    EXPECT_EQ(row->N, 13 - 4 - 4);
}

TEST(Gaps, NoTermFitsGivesANoteNotARow)
{
    TPhaseData d;
    // NaNs at 2, 5 and 12 leave runs of 2, 2, 6 and 2 points; MDEV at m 1 needs 3 in a row (4
    // windows in the run of 6) and at m 2 needs 6 (one window).
    d.X = {1, 2, NAN, 3, 4, NAN, 5, 7, 6, 9, 8, 11, NAN, 1, 2};
    // AF 3 (a quarter of 15 points) needs 9 points in a row; the longest run has 6.
    const TStabilityResult r =
        ComputeStability(TDeviation::Mdev, d, TTauSelection{TTauSpacing::List, {1, 2, 3}});
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].N, 4);
    EXPECT_EQ(r.Rows[1].Af, 2);
    EXPECT_EQ(r.Rows[1].N, 1);
    ASSERT_EQ(r.Notes.size(), 1u);
    EXPECT_NE(r.Notes[0].find("AF 3"), std::string::npos);
}

} // namespace

namespace {

TEST(BadInput, SpacingAndConfidenceFactor)
{
    TPhaseData d;
    d.X = RandomWalk(100, 14);
    // Zero, negative, NaN and infinite spacing each give no rows, one note naming tau0, and no
    // single row either.
    for (double tau0 : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        d.Tau0 = tau0;
        const TStabilityResult r = ComputeStability(TDeviation::Oadev, d, TTauSelection{});
        EXPECT_TRUE(r.Rows.empty());
        ASSERT_EQ(r.Notes.size(), 1u);
        EXPECT_NE(r.Notes[0].find("tau0"), std::string::npos);
        EXPECT_FALSE(ComputeStabilityRow(TDeviation::Oadev, d, 1));
    }
    d.Tau0 = 1.0;
    // A confidence factor of 1.5 still yields rows, but without Min or Max, and one note.
    const TStabilityResult r = ComputeStability(TDeviation::Oadev, d, TTauSelection{}, 1.5);
    ASSERT_FALSE(r.Rows.empty());
    EXPECT_FALSE(r.Rows[0].Min || r.Rows[0].Max);
    EXPECT_EQ(r.Notes.size(), 1u);
}

TEST(BadInput, InfinitiesAreMissingPoints)
{
    TPhaseData withInf;
    withInf.X = RandomWalk(300, 15);
    TPhaseData withNan = withInf;
    withInf.X[77] = INFINITY;
    withInf.X[200] = -INFINITY;
    withNan.X[77] = withNan.X[200] = NAN;
    for (TDeviation D : kAll) {
        const TStabilityResult a = ComputeStability(D, withInf, TTauSelection{});
        const TStabilityResult b = ComputeStability(D, withNan, TTauSelection{});
        // Both infinities count as gaps, and every row's sigma and alpha equal those of the NaN
        // record.
        EXPECT_EQ(a.Gaps, 2);
        ASSERT_EQ(a.Rows.size(), b.Rows.size()) << DeviationName(D);
        for (size_t i = 0; i < a.Rows.size(); ++i) {
            EXPECT_EQ(a.Rows[i].Sigma, b.Rows[i].Sigma) << DeviationName(D);
            EXPECT_EQ(a.Rows[i].Alpha, b.Rows[i].Alpha) << DeviationName(D);
        }
    }
}

} // namespace
