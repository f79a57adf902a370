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

std::string FormatDataSummaryText(const TDataSummary& summary, const std::string& prefix)
{
    std::string out;
    auto line = [&](const std::string& text) { out.append(prefix).append(text).push_back('\n'); };
    line("Data: points " + Int(summary.First) + " to " + Int(summary.Last) + " of the record, " +
         Int(summary.Points) + " points, " + Int(summary.Gaps) + (summary.Gaps == 1 ? " gap" : " gaps"));
    line("Frequency: mean " + Sci(summary.MeanFrequency) + ", median " + Sci(summary.MedianFrequency) +
         ", standard deviation " + Sci(summary.StandardDeviation) + ", drift " + Sci(summary.DriftPerDay) +
         " per day (fractional frequency)");
    if (summary.OutlierMads > 0.0) {
        std::string where;
        for (size_t i = 0; i < summary.Outliers.size(); ++i)
            where += (i == 0 ? " at " : ", ") + Int(summary.Outliers[i]);
        line("Outliers beyond " + Json(summary.OutlierMads) +
             " median absolute deviations: " + Int(static_cast<int64_t>(summary.Outliers.size())) + where);
    }
    if (const auto& m = summary.RemovedModel) {
        if (m->Kind == TRemoval::LogDrift)
            line("Removed: log frequency drift y = a ln(b t + 1) + c, t in days: a " + Sci(m->A) + ", b " +
                 Sci(m->B) + " per day, c " + Sci(m->C));
        else
            line("Removed: diffusion frequency drift y = a + b sqrt(t + c), t in days: a " + Sci(m->A) +
                 ", b " + Sci(m->B) + " per square root of a day, c " + Sci(m->C) + " days");
    }
    if (summary.RemovedFrequency) {
        std::string text =
            "Removed: frequency offset " + Sci(*summary.RemovedFrequency) + " (fractional frequency)";
        if (summary.RemovedDriftPerDay)
            text += ", frequency drift " + Sci(*summary.RemovedDriftPerDay) + " per day";
        line(text);
    }
    return out;
}

std::string FormatDataSummaryJson(const TDataSummary& summary)
{
    std::string out = "{\"first\": " + Int(summary.First) + ", \"last\": " + Int(summary.Last) +
                      ", \"points\": " + Int(summary.Points) + ", \"gaps\": " + Int(summary.Gaps) +
                      ", \"mean_frequency\": " + Json(summary.MeanFrequency) +
                      ", \"median_frequency\": " + Json(summary.MedianFrequency) +
                      ", \"standard_deviation\": " + Json(summary.StandardDeviation) +
                      ", \"drift_per_day\": " + Json(summary.DriftPerDay) + ", \"outliers\": [";
    for (size_t i = 0; i < summary.Outliers.size(); ++i)
        out += (i == 0 ? "" : ", ") + Int(summary.Outliers[i]);
    out += "], \"removed_frequency\": " + Json(summary.RemovedFrequency) +
           ", \"removed_drift_per_day\": " + Json(summary.RemovedDriftPerDay);
    if (const auto& m = summary.RemovedModel)
        out += std::string(", \"removed_model\": {\"model\": \"") +
               (m->Kind == TRemoval::LogDrift ? "log" : "diffusion") + "\", \"a\": " + Json(m->A) +
               ", \"b\": " + Json(m->B) + ", \"c\": " + Json(m->C) + "}";
    out += "}";
    return out;
}
