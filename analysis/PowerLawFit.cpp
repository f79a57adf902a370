#include "analysis/PowerLawFit.h"

#include "analysis/NormalEquations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr int Types = 5;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Weights of the rows in the fit: their degrees of freedom, but no row
// counts for more than a hundred, so that the many precise rows of the
// upper decades do not decide the levels of the lower ones alone.
constexpr double MostWeight = 100.0;

int Alpha(int index)
{
    return index - 2;
}

// S_y shape at unit h of type index at frequency f: f^alpha for the phase
// types; for the frequency types (2 pi f)^2 times the phase spectrum
// h / (2 pi)^2 |f + n fs|^(alpha - 2) summed over its images n.
double Shape(int index, double f, double fs)
{
    const int alpha = Alpha(index);
    if (alpha > 0)
        return alpha == 1 ? f : f * f;
    // Whole negative powers by multiplication: the live view evaluates
    // these for every row of every channel once a second.
    constexpr int Images = 32;
    const int p = alpha - 2;
    double sum = 0.0;
    for (int n = -Images; n <= Images; ++n) {
        const double u = 1.0 / std::fabs(f + n * fs);
        const double u2 = u * u;
        sum += p == -2 ? u2 : p == -3 ? u2 * u : u2 * u2;
    }
    // The images beyond, as the integral of both tails.
    sum += 2.0 * std::pow(fs, p) * std::pow(Images + 0.5, p + 1.0) / -(p + 1.0);
    return f * f * sum;
}

// The columns of Mask, each scaled to unit norm (the shapes span dozens of
// decades), and their normal matrix; false when a column is empty.
struct TNormal {
    int Cols[Types] = {};
    int N = 0;
    double Scale[Types] = {};
    std::array<std::array<double, 6>, 5> M{};
};

bool Normal(unsigned mask, const std::vector<TPowerLawLevels>& a, TNormal& n)
{
    for (int j = 0; j < Types; ++j)
        if (mask & (1u << j))
            n.Cols[n.N++] = j;
    for (int c = 0; c < n.N; ++c) {
        double s = 0.0;
        for (const TPowerLawLevels& row : a)
            s += row[n.Cols[c]] * row[n.Cols[c]];
        if (!(s > 0))
            return false;
        n.Scale[c] = 1.0 / std::sqrt(s);
    }
    for (const TPowerLawLevels& row : a)
        for (int r = 0; r < n.N; ++r)
            for (int c = 0; c < n.N; ++c)
                n.M[r][c] += row[n.Cols[r]] * n.Scale[r] * row[n.Cols[c]] * n.Scale[c];
    return true;
}

// Solves the weighted least-squares problem on the columns in Mask; nullopt
// when it is singular or a level comes out negative.
std::optional<TPowerLawLevels> Solve(unsigned mask, const std::vector<TPowerLawLevels>& a,
                                     const std::vector<double>& b, double& residual)
{
    TNormal n;
    if (!Normal(mask, a, n))
        return std::nullopt;
    for (size_t i = 0; i < a.size(); ++i)
        for (int r = 0; r < n.N; ++r)
            n.M[r][n.N] += a[i][n.Cols[r]] * n.Scale[r] * b[i];
    if (!SolveNormalEquations(n.M, n.N))
        return std::nullopt;
    TPowerLawLevels h{};
    for (int c = 0; c < n.N; ++c) {
        h[n.Cols[c]] = n.M[c][n.N] * n.Scale[c];
        if (!(h[n.Cols[c]] > 0))
            return std::nullopt;
    }
    residual = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        double model = 0.0;
        for (int j = 0; j < Types; ++j)
            model += a[i][j] * h[j];
        residual += (model - b[i]) * (model - b[i]);
    }
    return h;
}

// The covariance of the levels of Mask: the sandwich M^-1 (sum of var(b_i)
// a_i a_i^T) M^-1 of weighted least squares, var(b_i) the variance of each
// weighted value.
TPowerLawCovariance Covariance(unsigned mask, const std::vector<TPowerLawLevels>& a,
                               const std::vector<double>& varB)
{
    TPowerLawCovariance cov{};
    TNormal n;
    if (!Normal(mask, a, n))
        return cov;
    double inverse[Types][Types] = {};
    for (int j = 0; j < n.N; ++j) {
        TNormal unit = n;
        for (int r = 0; r < n.N; ++r)
            unit.M[r][n.N] = r == j ? 1.0 : 0.0;
        if (!SolveNormalEquations(unit.M, n.N))
            return cov;
        for (int r = 0; r < n.N; ++r)
            inverse[r][j] = unit.M[r][n.N];
    }
    double meat[Types][Types] = {};
    for (size_t i = 0; i < a.size(); ++i)
        for (int r = 0; r < n.N; ++r)
            for (int c = 0; c < n.N; ++c)
                meat[r][c] += varB[i] * a[i][n.Cols[r]] * n.Scale[r] * a[i][n.Cols[c]] * n.Scale[c];
    for (int r = 0; r < n.N; ++r)
        for (int c = 0; c < n.N; ++c) {
            double v = 0.0;
            for (int p = 0; p < n.N; ++p)
                for (int q = 0; q < n.N; ++q)
                    v += inverse[r][p] * meat[p][q] * inverse[q][c];
            cov[n.Cols[r]][n.Cols[c]] = v * n.Scale[r] * n.Scale[c];
        }
    return cov;
}

} // namespace

TPowerLawLevels PowerLawShapes(int64_t first, int64_t last, double df, double tau0)
{
    // The mean over the bins; a wide row takes it from evenly spaced
    // frequencies (trapezoids), the shapes being smooth over a row.
    constexpr int64_t Samples = 33;
    const double fs = 1.0 / tau0;
    TPowerLawLevels mean{};
    const int64_t count = last - first + 1;
    const bool all = count <= Samples;
    const int64_t points = all ? count : Samples;
    double total = 0.0;
    for (int64_t s = 0; s < points; ++s) {
        const double k = all ? static_cast<double>(first + s)
                             : static_cast<double>(first) + static_cast<double>(count - 1) *
                                                                static_cast<double>(s) /
                                                                static_cast<double>(Samples - 1);
        const double weight = all || (s > 0 && s < points - 1) ? 1.0 : 0.5;
        total += weight;
        for (int j = 0; j < Types; ++j)
            mean[j] += weight * Shape(j, k * df, fs);
    }
    for (double& v : mean)
        v /= total;
    return mean;
}

TPowerLawFit FitPowerLaw(std::span<const double> sy, std::span<const TPowerLawLevels> shapes,
                         std::span<const double> dof)
{
    TPowerLawFit fit;
    std::vector<size_t> used;
    for (size_t i = 0; i < sy.size(); ++i)
        if (sy[i] > 0 && std::isfinite(sy[i]) && dof[i] > 0)
            used.push_back(i);
    if (used.empty())
        return fit;
    // Each pass divides by the last pass's model (the data at first), and
    // tries every subset of the types, keeping the best fit whose levels are
    // all positive: five unknowns make that cheaper than an active-set method.
    std::vector<double> level(used.size());
    for (size_t r = 0; r < used.size(); ++r)
        level[r] = sy[used[r]];
    std::vector<TPowerLawLevels> a(used.size());
    std::vector<double> b(used.size()), varB(used.size());
    unsigned bestMask = 0;
    constexpr int Passes = 5;
    for (int pass = 0; pass < Passes; ++pass) {
        for (size_t r = 0; r < used.size(); ++r) {
            const double weight = std::min(dof[used[r]], MostWeight);
            const double w = std::sqrt(weight) / level[r];
            for (int j = 0; j < Types; ++j)
                a[r][j] = shapes[used[r]][j] * w;
            b[r] = sy[used[r]] * w;
            // A density with nu degrees of freedom has relative variance 2 / nu.
            varB[r] = 2.0 * weight / dof[used[r]];
        }
        double bestResidual = std::numeric_limits<double>::infinity();
        for (unsigned mask = 1; mask < (1u << Types); ++mask) {
            double residual = 0.0;
            const auto h = Solve(mask, a, b, residual);
            if (h && residual < bestResidual) {
                bestResidual = residual;
                fit.H = *h;
                bestMask = mask;
            }
        }
        for (size_t r = 0; r < used.size(); ++r) {
            double model = 0.0;
            for (int j = 0; j < Types; ++j)
                model += shapes[used[r]][j] * fit.H[j];
            if (model > 0)
                level[r] = model;
        }
    }
    if (bestMask != 0)
        fit.Covariance = Covariance(bestMask, a, varB);
    return fit;
}

double ImpliedAllanVarianceSpread(const TPowerLawFit& fit, double tau, double tau0)
{
    TPowerLawLevels g{};
    for (size_t j = 0; j < g.size(); ++j) {
        TPowerLawLevels unit{};
        unit[j] = 1.0;
        g[j] = ImpliedAllanVariance(unit, tau, tau0);
    }
    double v = 0.0;
    for (size_t r = 0; r < g.size(); ++r)
        for (size_t c = 0; c < g.size(); ++c)
            v += g[r] * fit.Covariance[r][c] * g[c];
    return std::sqrt(std::max(v, 0.0));
}

double ImpliedAllanVariance(const TPowerLawLevels& h, double tau, double tau0)
{
    const double fh = 0.5 / tau0;
    const double pm = TwoPi * TwoPi * tau * tau;
    return h[0] * TwoPi * TwoPi * tau / 6.0                         // random-walk FM
           + h[1] * 2.0 * std::numbers::ln2                         // flicker FM
           + h[2] / (2.0 * tau)                                     // white FM
           + h[3] * (1.038 + 3.0 * std::log(TwoPi * fh * tau)) / pm // flicker PM
           + h[4] * 3.0 * fh / pm;                                  // white PM
}
