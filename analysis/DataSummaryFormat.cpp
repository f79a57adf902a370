#include "analysis/DataSummaryFormat.h"

#include "analysis/StabilityReportFormat.h"

#include <charconv>
#include <optional>

namespace {

std::string Sci(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4).ptr);
}

std::string Int(int64_t v)
{
    char buf[24];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string Json(const std::optional<double>& v)
{
    if (!v)
        return "null";
    std::string s;
    AppendShortest(s, *v);
    return s;
}

} // namespace

std::string FormatDataSummaryText(const TDataSummary& S, const std::string& prefix)
{
    std::string out;
    auto line = [&](const std::string& text) { out.append(prefix).append(text).push_back('\n'); };
    line("Data: points " + Int(S.First) + " to " + Int(S.Last) + " of the record, " + Int(S.Points) +
         " points, " + Int(S.Gaps) + (S.Gaps == 1 ? " gap" : " gaps"));
    line("Frequency: mean " + Sci(S.MeanFrequency) + ", median " + Sci(S.MedianFrequency) +
         ", standard deviation " + Sci(S.StandardDeviation) + ", drift " + Sci(S.DriftPerDay) +
         " per day (fractional frequency)");
    if (S.OutlierMads > 0.0) {
        std::string where;
        for (size_t i = 0; i < S.Outliers.size(); ++i)
            where += (i == 0 ? " at " : ", ") + Int(S.Outliers[i]);
        line("Outliers beyond " + Json(S.OutlierMads) +
             " median absolute deviations: " + Int(static_cast<int64_t>(S.Outliers.size())) + where);
    }
    if (const auto& m = S.RemovedModel) {
        if (m->Kind == TRemoval::LogDrift)
            line("Removed: log frequency drift y = a ln(b t + 1) + c, t in days: a " + Sci(m->A) + ", b " +
                 Sci(m->B) + " per day, c " + Sci(m->C));
        else
            line("Removed: diffusion frequency drift y = a + b sqrt(t + c), t in days: a " + Sci(m->A) +
                 ", b " + Sci(m->B) + " per square root of a day, c " + Sci(m->C) + " days");
    }
    if (S.RemovedFrequency) {
        std::string text =
            "Removed: frequency offset " + Sci(*S.RemovedFrequency) + " (fractional frequency)";
        if (S.RemovedDriftPerDay)
            text += ", frequency drift " + Sci(*S.RemovedDriftPerDay) + " per day";
        line(text);
    }
    return out;
}

std::string FormatDataSummaryJson(const TDataSummary& S)
{
    std::string out = "{\"first\": " + Int(S.First) + ", \"last\": " + Int(S.Last) +
                      ", \"points\": " + Int(S.Points) + ", \"gaps\": " + Int(S.Gaps) +
                      ", \"mean_frequency\": " + Json(S.MeanFrequency) +
                      ", \"median_frequency\": " + Json(S.MedianFrequency) +
                      ", \"standard_deviation\": " + Json(S.StandardDeviation) +
                      ", \"drift_per_day\": " + Json(S.DriftPerDay) + ", \"outliers\": [";
    for (size_t i = 0; i < S.Outliers.size(); ++i)
        out += (i == 0 ? "" : ", ") + Int(S.Outliers[i]);
    out += "], \"removed_frequency\": " + Json(S.RemovedFrequency) +
           ", \"removed_drift_per_day\": " + Json(S.RemovedDriftPerDay);
    if (const auto& m = S.RemovedModel)
        out += std::string(", \"removed_model\": {\"model\": \"") +
               (m->Kind == TRemoval::LogDrift ? "log" : "diffusion") + "\", \"a\": " + Json(m->A) +
               ", \"b\": " + Json(m->B) + ", \"c\": " + Json(m->C) + "}";
    out += "}";
    return out;
}
