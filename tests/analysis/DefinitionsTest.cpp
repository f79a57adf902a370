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

bool Complete(const TX& X, int64_t First, int64_t Last)
{
    if (First < 0 || Last >= static_cast<int64_t>(X.size()))
        return false;
    for (int64_t i = First; i <= Last; ++i)
        if (std::isnan(X[static_cast<size_t>(i)]))
            return false;
    return true;
}

struct TPlain {
    double Sigma = 0.0;
    int64_t N = 0;
};

double At(const TX& X, int64_t I)
{
    return X[static_cast<size_t>(I)];
}

TPlain Allan(const TX& X, int64_t M, double Tau0, int64_t Stride)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 2 * M < static_cast<int64_t>(X.size()); i += Stride)
        if (Complete(X, i, i + 2 * M)) {
            const double d = At(X, i + 2 * M) - 2 * At(X, i + M) + At(X, i);
            s += d * d;
            ++n;
        }
    const double tau = M * Tau0;
    return {std::sqrt(s / (2 * tau * tau * n)), n};
}

TPlain Hadamard(const TX& X, int64_t M, double Tau0, int64_t Stride)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * M < static_cast<int64_t>(X.size()); i += Stride)
        if (Complete(X, i, i + 3 * M)) {
            const double d = At(X, i + 3 * M) - 3 * At(X, i + 2 * M) + 3 * At(X, i + M) - At(X, i);
            s += d * d;
            ++n;
        }
    const double tau = M * Tau0;
    return {std::sqrt(s / (6 * tau * tau * n)), n};
}

TPlain Modified(const TX& X, int64_t M, double Tau0)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t j = 0; j + 3 * M - 1 < static_cast<int64_t>(X.size()); ++j)
        if (Complete(X, j, j + 3 * M - 1)) {
            double inner = 0.0;
            for (int64_t i = j; i < j + M; ++i)
                inner += At(X, i + 2 * M) - 2 * At(X, i + M) + At(X, i);
            s += inner * inner;
            ++n;
        }
    const double tau = M * Tau0;
    return {std::sqrt(s / (2 * M * M * tau * tau * n)), n};
}

TPlain Total(const TX& Record, int64_t M, double Tau0)
{
    // The record runs from its first to its last valid point; reflected
    // about those: x*(1-j) = 2x(1) - x(1+j), x*(N+j) = 2x(N) - x(N-j),
    // centres 2 .. N-1.
    size_t first = 0, last = Record.size() - 1;
    while (std::isnan(Record[first]))
        ++first;
    while (std::isnan(Record[last]))
        --last;
    const TX X(Record.begin() + static_cast<std::ptrdiff_t>(first),
               Record.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    const int64_t n = static_cast<int64_t>(X.size());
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
        for (int64_t i = c - M; i <= c + M; ++i)
            ok = ok && !std::isnan(ext(i));
        if (!ok)
            continue;
        const double d = ext(c - M) - 2 * ext(c) + ext(c + M);
        s += d * d;
        ++terms;
    }
    const double tau = M * Tau0;
    return {std::sqrt(s / (2 * tau * tau * terms)), terms};
}

// One subsequence of 3M points at N: detrended by the slope of its half
// means, reflected to 9M points, the mean of the 6M squared averages of M
// second differences. Nullopt when a point is missing.
std::optional<double> ReflectedWindow(const TX& V, int64_t N, int64_t M)
{
    const int64_t p = 3 * M;
    if (!Complete(V, N, N + p - 1))
        return std::nullopt;
    const int64_t h = p / 2;
    double first = 0.0, last = 0.0;
    for (int64_t k = 0; k < h; ++k) {
        first += At(V, N + k);
        last += At(V, N + p - h + k);
    }
    const double slope = (last / h - first / h) / static_cast<double>(p - h);
    TX y(static_cast<size_t>(p));
    for (int64_t k = 0; k < p; ++k)
        y[static_cast<size_t>(k)] = At(V, N + k) - slope * k;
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
        for (int64_t j = i; j < i + M; ++j)
            z += At(e, j + 2 * M) - 2 * At(e, j + M) + At(e, j);
        z /= static_cast<double>(M);
        s += z * z;
    }
    return s / static_cast<double>(2 * p);
}

TPlain ModifiedTotal(const TX& X, int64_t M, double Tau0)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * M <= static_cast<int64_t>(X.size()); ++i)
        if (const auto w = ReflectedWindow(X, i, M)) {
            s += *w;
            ++n;
        }
    const double tau = M * Tau0;
    return {std::sqrt(s / (2 * tau * tau * n)), n};
}

TPlain HadamardTotal(const TX& X, int64_t M, double Tau0)
{
    TX y;
    for (size_t i = 0; i + 1 < X.size(); ++i)
        y.push_back((X[i + 1] - X[i]) / Tau0);
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + 3 * M <= static_cast<int64_t>(y.size()); ++i)
        if (const auto w = ReflectedWindow(y, i, M)) {
            s += *w;
            ++n;
        }
    return {std::sqrt(s / (6.0 * n)), n};
}

// Theo1 with Stable32's white PM bias factor, 0.4 (the tests fix alpha 2).
TPlain Theo1(const TX& X, int64_t M, double Tau0)
{
    double s = 0.0;
    int64_t starts = 0;
    for (int64_t i = 0; i + M < static_cast<int64_t>(X.size()); ++i) {
        if (!Complete(X, i, i + M))
            continue;
        ++starts;
        for (int64_t d = 0; d < M / 2; ++d) {
            const double t = (At(X, i) - At(X, i - d + M / 2)) + (At(X, i + M) - At(X, i + d + M / 2));
            s += t * t / static_cast<double>(M / 2 - d);
        }
    }
    const double tau = M * Tau0;
    return {std::sqrt(0.4 * s / (0.75 * starts * tau * tau)), starts * (M / 2)};
}

TPlain Tie(const TX& X, int64_t M)
{
    double s = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + M < static_cast<int64_t>(X.size()); ++i)
        if (!std::isnan(At(X, i)) && !std::isnan(At(X, i + M))) {
            const double d = At(X, i + M) - At(X, i);
            s += d * d;
            ++n;
        }
    return {std::sqrt(s / n), n};
}

TPlain MaxTie(const TX& X, int64_t M)
{
    double best = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i + M < static_cast<int64_t>(X.size()); ++i)
        if (Complete(X, i, i + M)) {
            double lo = At(X, i), hi = At(X, i);
            for (int64_t k = i; k <= i + M; ++k) {
                lo = std::min(lo, At(X, k));
                hi = std::max(hi, At(X, k));
            }
            best = std::max(best, hi - lo);
            ++n;
        }
    return {best, n};
}

std::optional<TPlain> Plain(TDeviation D, const TX& X, int64_t M, double Tau0)
{
    std::optional<TPlain> r;
    switch (D) {
    case TDeviation::Adev:
        r = Allan(X, M, Tau0, M);
        break;
    case TDeviation::Oadev:
        r = Allan(X, M, Tau0, 1);
        break;
    case TDeviation::Mdev:
        r = Modified(X, M, Tau0);
        break;
    case TDeviation::Tdev:
        r = Modified(X, M, Tau0);
        r->Sigma *= M * Tau0 / std::sqrt(3.0);
        break;
    case TDeviation::Hdev:
        r = Hadamard(X, M, Tau0, M);
        break;
    case TDeviation::Ohdev:
        r = Hadamard(X, M, Tau0, 1);
        break;
    case TDeviation::Totdev:
        r = Total(X, M, Tau0);
        break;
    case TDeviation::Mtie:
        r = MaxTie(X, M);
        break;
    case TDeviation::Mtotdev:
        r = ModifiedTotal(X, M, Tau0);
        break;
    case TDeviation::Ttotdev:
        r = ModifiedTotal(X, M, Tau0);
        r->Sigma *= M * Tau0 / std::sqrt(3.0);
        break;
    case TDeviation::Htotdev:
        r = M == 1 ? Hadamard(X, 1, Tau0, 1) : HadamardTotal(X, M, Tau0);
        break;
    case TDeviation::Theo1:
        r = Theo1(X, M, Tau0);
        break;
    case TDeviation::Tierms:
        r = Tie(X, M);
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

TX RandomWalk(int N, uint64_t Seed)
{
    std::mt19937_64 rng(Seed);
    std::normal_distribution<double> g;
    TX x;
    double w = 0.0;
    for (int i = 0; i < N; ++i) {
        w += g(rng);
        x.push_back(w + 0.3 * g(rng));
    }
    return x;
}

constexpr TDeviation kAll[] = {
    TDeviation::Adev,    TDeviation::Oadev,  TDeviation::Mdev,  TDeviation::Tdev,    TDeviation::Hdev,
    TDeviation::Ohdev,   TDeviation::Totdev, TDeviation::Mtie,  TDeviation::Mtotdev, TDeviation::Ttotdev,
    TDeviation::Htotdev, TDeviation::Theo1,  TDeviation::Tierms};

void ExpectDefinitions(const TX& X, double Tau0)
{
    TPhaseData d;
    d.X = X;
    d.Tau0 = Tau0;
    for (TDeviation D : kAll) {
        SCOPED_TRACE(std::string(DeviationName(D)));
        // White PM: no bias correction of the total deviations, Theo1's 0.4.
        const TStabilityResult r = ComputeStability(D, d, TTauSelection{TTauSpacing::All, {}}, 0.683, 2);
        size_t row = 0;
        for (int64_t m :
             AveragingFactors(TTauSelection{TTauSpacing::All, {}}, static_cast<int64_t>(X.size()), D)) {
            const std::optional<TPlain> want = Plain(D, X, m, Tau0);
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
    ExpectDefinitions(RandomWalk(173, 11), 0.5);
}

TEST(Definitions, EveryFactorWithGaps)
{
    TX x = RandomWalk(181, 12);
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
    EXPECT_EQ(d.X[2], 6.0);
    EXPECT_TRUE(std::isnan(d.X[3]));
    // No OADEV term at factor 2 may use the unknown step y[2], even where it
    // does not touch the missing phase point (x[2], x[4], x[6]).
    const auto row = ComputeStabilityRow(TDeviation::Oadev, d, 2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->N, 13 - 4 - 4);
}

TEST(Gaps, NoTermFitsGivesANoteNotARow)
{
    TPhaseData d;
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
    for (double tau0 : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        d.Tau0 = tau0;
        const TStabilityResult r = ComputeStability(TDeviation::Oadev, d, TTauSelection{});
        EXPECT_TRUE(r.Rows.empty());
        ASSERT_EQ(r.Notes.size(), 1u);
        EXPECT_NE(r.Notes[0].find("tau0"), std::string::npos);
        EXPECT_FALSE(ComputeStabilityRow(TDeviation::Oadev, d, 1));
    }
    d.Tau0 = 1.0;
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
        EXPECT_EQ(a.Gaps, 2);
        ASSERT_EQ(a.Rows.size(), b.Rows.size()) << DeviationName(D);
        for (size_t i = 0; i < a.Rows.size(); ++i) {
            EXPECT_EQ(a.Rows[i].Sigma, b.Rows[i].Sigma) << DeviationName(D);
            EXPECT_EQ(a.Rows[i].Alpha, b.Rows[i].Alpha) << DeviationName(D);
        }
    }
}

} // namespace
