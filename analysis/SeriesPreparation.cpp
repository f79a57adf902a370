/*
 * Cuts a record to the chosen range and trims missing points at its ends. It can then turn
 * frequency outliers, judged by median absolute deviation, into gaps. Next it takes the mean,
 * median, standard deviation and linear drift of the fractional frequency. Last it removes a
 * polynomial or a nonlinear drift model in place. The outlier test and the statistics work on the
 * frequency view from FrequencyOf, while removal works on the stored values, phase or frequency.
 * Gaps is recounted at the end, after every step that can add NaN.
 */
#include "analysis/SeriesPreparation.h"

#include "analysis/StabilityInputError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kDay = 86400.0;

// Fractional frequency of the series: the values themselves, or the phase's
// differences over tau0 (missing where either point is).
std::vector<double> FrequencyOf(const TSeriesData& s)
{
    if (s.Frequency)
        return s.Values;
    // A phase of n points gives n - 1 frequencies. A NaN at either end of a step carries into its
    // difference, and an empty record gives none.
    std::vector<double> y(s.Values.size() > 0 ? s.Values.size() - 1 : 0);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (s.Values[i + 1] - s.Values[i]) / s.Tau0;
    return y;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1)
        return *mid;
    // For an even count, mid is the upper middle and every element before it is no greater, so
    // their maximum is the lower middle. {4, 1, 3, 2} gives 3 and 2, so the median is 2.5.
    const double upper = *mid;
    return 0.5 * (upper + *std::max_element(v.begin(), mid));
}

std::vector<double> Present(const std::vector<double>& values)
{
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v))
            out.push_back(v);
    return out;
}

// Least-squares polynomial of degree Degree (1 or 2) through the present
// values at t = i Tau0, on a centred and scaled time so the normal equations
// stay well conditioned. Coefficients in powers of t (seconds).
std::array<double, 3> Fit(const std::vector<double>& v, double tau0, int degree)
{
    const double n = static_cast<double>(v.size());
    const double centre = (n - 1.0) / 2.0;
    // The scale is at least 1, so u stays within -1 .. 1 even for one or two points.
    const double scale = std::max(1.0, centre);
    double s[5] = {}, r[3] = {};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i]))
            continue;
        const double u = (static_cast<double>(i) - centre) / scale;
        double p = 1.0;
        // s[k] is the sum of u^k over the present points. Together these fill the moment matrix of
        // a parabola; a line needs only s[0..2].
        for (int k = 0; k < 5; ++k, p *= u)
            s[k] += p;
        r[0] += v[i];
        r[1] += v[i] * u;
        r[2] += v[i] * u * u;
    }
    // Solve the (Degree+1) x (Degree+1) system by Cramer's rule.
    double c[3] = {};
    if (degree == 1) {
        const double det = s[0] * s[2] - s[1] * s[1];
        // A zero determinant, as with fewer than two present points, leaves both coefficients 0,
        // so nothing is removed.
        if (det != 0.0) {
            c[0] = (r[0] * s[2] - r[1] * s[1]) / det;
            c[1] = (s[0] * r[1] - s[1] * r[0]) / det;
        }
    } else {
        const double a[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
        auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double det = det3(a);
        if (det != 0.0)
            for (int k = 0; k < 3; ++k) {
                double b[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        b[i][j] = j == k ? r[i] : a[i][j];
                c[k] = det3(b) / det;
            }
    }
    // Back from u = (i - centre) / scale to t = i Tau0: i = t / Tau0.
    const double k1 = 1.0 / (scale * tau0);
    const double k0 = -centre / scale;
    std::array<double, 3> out{};
    out[0] = c[0] + c[1] * k0 + c[2] * k0 * k0;
    out[1] = c[1] * k1 + 2.0 * c[2] * k0 * k1;
    out[2] = c[2] * k1 * k1;
    return out;
}

void Subtract(std::vector<double>& v, double tau0, const std::array<double, 3>& p)
{
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * tau0;
        v[i] -= p[0] + (p[1] + p[2] * t) * t;
    }
}

// y = Alpha + Beta f(t) by least squares for one basis f; the residual sum of
// squares, Alpha and Beta.
struct TLinearFit {
    double Residual = 0.0;
    double Alpha = 0.0;
    double Beta = 0.0;
};
template <class TBasis>
TLinearFit FitBasis(const std::vector<double>& y, double dayStep, TBasis basis)
{
    double n = 0, sf = 0, sy = 0, sff = 0, sfy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        if (!std::isfinite(y[i]))
            continue;
        const double f = basis(static_cast<double>(i) * dayStep);
        n += 1;
        sf += f;
        sy += y[i];
        sff += f * f;
        sfy += f * y[i];
    }
    TLinearFit out;
    // !(det > 0) also catches NaN. A zero determinant, as with no present points, gives an
    // infinite residual, so the search never prefers that parameter.
    const double det = n * sff - sf * sf;
    if (!(det > 0.0))
        return {std::numeric_limits<double>::infinity(), 0.0, 0.0};
    out.Beta = (n * sfy - sf * sy) / det;
    out.Alpha = (sy - out.Beta * sf) / n;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::isfinite(y[i])) {
            const double r = y[i] - out.Alpha - out.Beta * basis(static_cast<double>(i) * dayStep);
            out.Residual += r * r;
        }
    return out;
}

// The nonlinear parameter (log: B; diffusion: C) by a search over a
// logarithmic grid from 1e-4 to 1e4 in units of the record's length, then
// golden-section refinement around the best; the linear ones by least squares.
TDriftModel FitDriftModel(const std::vector<double>& y, double tau0, TRemoval kind)
{
    const double dayStep = tau0 / 86400.0;
    const double days = std::max(dayStep * static_cast<double>(y.size()), dayStep);
    auto fit = [&](double p) {
        return kind == TRemoval::LogDrift
                   ? FitBasis(y, dayStep, [p](double t) { return std::log(p * t + 1.0); })
                   : FitBasis(y, dayStep, [p](double t) { return std::sqrt(t + p); });
    };
    // Log: B t spans 1e-4 .. 1e4 over the record; diffusion: C from 1e-4 to 1e4 records.
    const double scale = kind == TRemoval::LogDrift ? 1.0 / days : days;
    double best = -4.0;
    double bestResidual = std::numeric_limits<double>::infinity();
    for (double u = -4.0; u <= 4.0; u += 0.05) {
        const double r = fit(scale * std::pow(10.0, u)).Residual;
        if (r < bestResidual) {
            bestResidual = r;
            best = u;
        }
    }
    // Golden-section search within one grid step either side of the best point. Sixty rounds
    // shrink the bracket by 0.618 each, to about 3e-14 in u, assuming the residual has one minimum
    // there.
    double lo = best - 0.05, hi = best + 0.05;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 60; ++i) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (fit(scale * std::pow(10.0, a)).Residual < fit(scale * std::pow(10.0, b)).Residual)
            hi = b;
        else
            lo = a;
    }
    const double p = scale * std::pow(10.0, 0.5 * (lo + hi));
    const TLinearFit f = fit(p);
    TDriftModel m;
    m.Kind = kind;
    // FitBasis gives y = Alpha + Beta f. For the log model, A is the multiplier and C the offset;
    // for diffusion, A is the offset and B the multiplier.
    if (kind == TRemoval::LogDrift) {
        m.A = f.Beta;
        m.B = p;
        m.C = f.Alpha;
    } else {
        m.A = f.Alpha;
        m.B = f.Beta;
        m.C = p;
    }
    return m;
}

} // namespace

TDataSummary PrepareSeries(TSeriesData& series, const TPreparationOptions& options)
{
    TDataSummary out;
    out.Frequency = series.Frequency;
    auto& v = series.Values;
    const auto size = static_cast<int64_t>(v.size());
    // 0 means the ends. For 10 points, From 3 To 5 keeps points 3, 4 and 5.
    const int64_t from = options.From > 0 ? options.From : 1;
    const int64_t to = options.To > 0 ? options.To : size;
    if (from > size || to < from || to > size)
        throw EStabilityInput("--from/--to: points " + std::to_string(from) + " to " + std::to_string(to) +
                              " are not within the record's 1 to " + std::to_string(size));
    // The tail goes first so that To still counts from the record's start.
    v.erase(v.begin() + to, v.end());
    v.erase(v.begin(), v.begin() + (from - 1));
    // Missing points at the ends of the range only shorten it.
    const auto known = [](double x) { return !std::isnan(x); };
    const auto lead = std::find_if(v.begin(), v.end(), known) - v.begin();
    const auto trail = std::find_if(v.rbegin(), v.rend(), known) - v.rbegin();
    // If every point is missing, lead and trail both equal the size, and the two erases below
    // would overrun.
    if (lead == static_cast<std::ptrdiff_t>(v.size()))
        throw EStabilityInput("--from/--to: points " + std::to_string(from) + " to " + std::to_string(to) +
                              " are all missing");
    v.erase(v.end() - trail, v.end());
    v.erase(v.begin(), v.begin() + lead);
    // First and Last stay 1-based in the record as read: From 3 with two leading NaN gives First
    // 5.
    out.First = from + lead;
    out.Last = to - trail;

    if (options.OutlierMads > 0.0) {
        std::vector<double> y = FrequencyOf(series);
        const std::vector<double> present = Present(y);
        // When more than half the present values equal the median, the MAD is 0 and every
        // differing value becomes an outlier.
        const double median = Median(present);
        std::vector<double> deviations;
        deviations.reserve(present.size());
        for (double p : present)
            deviations.push_back(std::fabs(p - median));
        const double mad = Median(deviations);
        bool any = false;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::isfinite(y[i]) && std::fabs(y[i] - median) > options.OutlierMads * mad) {
                out.Outliers.push_back(from + static_cast<int64_t>(i));
                y[i] = NAN;
                any = true;
            }
        out.OutlierMads = options.OutlierMads;
        // For phase, at - from + 1 is i + 1. The NaN placed there makes both y[i] and y[i + 1]
        // missing in any later FrequencyOf.
        if (any && series.Frequency)
            v = std::move(y);
        else if (any)
            // A phase record keeps its points but the one that ends the step:
            // the estimators then use no term across it.
            for (const int64_t at : out.Outliers)
                v[static_cast<size_t>(at - from + 1)] = NAN;
    }

    // Recomputed so the statistics see the outliers as gaps.
    const std::vector<double> y = FrequencyOf(series);
    const std::vector<double> present = Present(y);
    if (!present.empty()) {
        double sum = 0.0;
        for (double p : present)
            sum += p;
        out.MeanFrequency = sum / static_cast<double>(present.size());
        double squares = 0.0;
        for (double p : present)
            squares += (p - out.MeanFrequency) * (p - out.MeanFrequency);
        out.StandardDeviation =
            present.size() > 1 ? std::sqrt(squares / static_cast<double>(present.size() - 1)) : 0.0;
        out.MedianFrequency = Median(present);
        // Fit's slope is per second on t = i tau0, with gaps keeping their time slots.
        out.DriftPerDay = Fit(y, series.Tau0, 1)[1] * kDay;
    }

    if (options.Remove == TRemoval::LogDrift || options.Remove == TRemoval::Diffusion) {
        if (!series.Frequency)
            throw EStabilityInput("the log and diffusion drift models are for frequency records");
        const TDriftModel m = FitDriftModel(v, series.Tau0, options.Remove);
        const double dayStep = series.Tau0 / 86400.0;
        for (size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) * dayStep;
            v[i] -= m.Kind == TRemoval::LogDrift ? m.A * std::log(m.B * t + 1.0) + m.C
                                                 : m.A + m.B * std::sqrt(t + m.C);
        }
        out.RemovedModel = m;
    } else if (options.Remove != TRemoval::None) {
        const bool drift = options.Remove == TRemoval::Drift;
        // Phase: a line (offset) or a parabola (drift); frequency: its mean
        // or a line.
        const int degree = series.Frequency ? (drift ? 1 : 0) : (drift ? 2 : 1);
        std::array<double, 3> p{};
        if (degree == 0)
            p[0] = out.MeanFrequency;
        else
            p = Fit(v, series.Tau0, degree);
        Subtract(v, series.Tau0, p);
        if (series.Frequency) {
            // For frequency, p[0] is the line's value at the first point.
            out.RemovedFrequency = p[0];
            if (drift)
                out.RemovedDriftPerDay = p[1] * kDay;
        } else {
            // Phase x = p0 + p1 t + p2 t², so p1 is the frequency at t = 0 and 2 p2 is its rate of
            // change.
            out.RemovedFrequency = p[1];
            if (drift)
                out.RemovedDriftPerDay = 2.0 * p[2] * kDay;
        }
    }
    out.Points = static_cast<int64_t>(v.size());
    series.Gaps = CountNanRuns(v);
    out.Gaps = series.Gaps;
    return out;
}
