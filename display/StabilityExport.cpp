#include "display/StabilityExport.h"

#include "analysis/StabilityReportFormat.h"

#include <charconv>
#include <cmath>

namespace {

std::string Scientific4(double v)
{
    char buf[48];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4).ptr);
}

} // namespace

std::string TStabilityExport::Sigma(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? Scientific4(*v) : std::string("-");
}

std::string TStabilityExport::Tau(double tau)
{
    return Scientific4(tau);
}

std::string TStabilityExport::Table(const TStabilityResult& r, double Cf, const std::string& heading)
{
    // The tool's own table, so that the window's export and zvam_stability read alike.
    std::string out;
    if (!heading.empty())
        out.append(heading).push_back('\n');
    return out + FormatStabilityTable({r}, Cf);
}

std::string TStabilityExport::Csv(const TStabilityResult& r)
{
    return FormatStabilityCsv({r});
}

std::string TStabilityExport::PhaseFile(const std::vector<double>& x,
                                        const std::vector<std::string>& comments)
{
    std::string out;
    out.reserve(x.size() * 24 + 256);
    for (const std::string& c : comments)
        out.append("# ").append(c).push_back('\n');
    // A run begins with a gap (its first report has no line before it); a
    // file that began with "nan" gave the tool nothing to start from.
    auto first = x.begin();
    while (first != x.end() && std::isnan(*first))
        ++first;
    for (auto it = first; it != x.end(); ++it) {
        const double v = *it;
        if (std::isnan(v))
            out.append("nan");
        else
            AppendShortest(out, v);
        out.push_back('\n');
    }
    return out;
}
