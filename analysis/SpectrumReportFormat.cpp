/*
 * Builds the spectrum's table, JSON and CSV texts by appending to one string through small
 * helpers. Column and Text right-align numbers and labels, Json writes a keyed value or null, and
 * Whole writes an integer. For each OADEV row, the table adds the ADEV implied by the power-law
 * fit and a verdict from 95 % intervals. AlphaKeys and TypeNames are indexed by position in H.
 */
#include "analysis/SpectrumReportFormat.h"

#include "analysis/ChiSquared.h"
#include "analysis/StabilityReportFormat.h"

#include <charconv>
#include <cmath>

namespace {

// Right-aligned in Width: a number in scientific notation with Digits
// decimals, or fixed with Digits decimals when Fixed.
void Column(std::string& out, size_t width, double v, int digits, bool fixed = false)
{
    char buf[48];
    const char* end = std::to_chars(buf, buf + sizeof buf, v,
                                    fixed ? std::chars_format::fixed : std::chars_format::scientific, digits)
                          .ptr;
    const auto len = static_cast<size_t>(end - buf);
    // A width of 0, or text longer than the width, adds no padding; the h values are written this
    // way.
    if (len < width)
        out.append(width - len, ' ');
    out.append(buf, len);
}

void Text(std::string& out, size_t width, std::string_view text)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

void Whole(std::string& out, int64_t v)
{
    out.append(std::to_string(v));
}

void Json(std::string& out, std::string_view key, const std::optional<double>& v)
{
    out.append("\"").append(key).append("\": ");
    // JSON has no NaN or infinity, so those are written as null, as is an absent value.
    if (v && std::isfinite(*v))
        AppendShortest(out, *v);
    else
        out.append("null");
}

constexpr const char* AlphaKeys[] = {"-2", "-1", "0", "1", "2"};
constexpr const char* TypeNames[] = {"random-walk FM", "flicker FM", "white FM", "flicker PM", "white PM"};

} // namespace

std::string FormatSpectrumTable(const TPhaseSpectrum& spectrum, const TStabilityResult& oadev)
{
    const TPhaseSpectrum& s = spectrum;
    auto shortest = [](double v) {
        std::string text;
        AppendShortest(text, v);
        return text;
    };
    std::string out = "Phase noise: tau0 " + shortest(s.Tau0) + " s, " + std::to_string(s.Points) +
                      " points, " + std::to_string(s.Gaps) + " gaps, segments of " +
                      std::to_string(s.SegmentLength) + " points, " + std::to_string(s.Averages) +
                      " averages";
    if (s.Skipped > 0)
        out += " (" + std::to_string(s.Skipped) + " left out for gaps)";
    out += ", carrier " + (s.Carrier > 0 ? shortest(s.Carrier) + " Hz" : std::string("none"));
    out += ", Cf " + shortest(s.Cf);
    out.append("\n\n");
    // The S_phi and L(f) columns appear only with a positive carrier, the same test the title line
    // uses.
    const bool carrier = s.Carrier > 0;
    Text(out, 11, "f (Hz)");
    Text(out, 13, "S_x (s2/Hz)");
    Text(out, 13, "S_y (1/Hz)");
    if (carrier) {
        Text(out, 17, "S_phi (rad2/Hz)");
        Text(out, 15, "L(f) (dBc/Hz)");
    }
    Text(out, 10, "n");
    Text(out, 9, "Min dB");
    Text(out, 9, "Max dB");
    out.push_back('\n');
    for (const TSpectrumRow& r : s.Rows) {
        Column(out, 11, r.F, 3);
        Column(out, 13, r.Sx, 3);
        Column(out, 13, r.Sy, 3);
        if (carrier) {
            // Absent values print as nan through to_chars.
            Column(out, 17, r.Sphi.value_or(NAN), 3);
            Column(out, 15, r.Lf.value_or(NAN), 1, true);
        }
        Text(out, 10, std::to_string(r.N));
        // Low and High are factors on the density, shown in dB: 0.5 gives -3.01.
        Column(out, 9, 10.0 * std::log10(r.Low), 2, true);
        Column(out, 9, 10.0 * std::log10(r.High), 2, true);
        out.push_back('\n');
    }
    out.append("\nPower-law fit of S_y (1/Hz):");
    for (size_t a = 0; a < s.H.size(); ++a) {
        out.append("\n  h").append(AlphaKeys[a]).append(" = ");
        Column(out, 0, s.H[a], 3);
        out.append("  (").append(TypeNames[a]).append(")");
    }
    out.push_back('\n');
    if (oadev.Rows.empty())
        return out;
    // Agreement is judged at 95 % whatever the table's factor: at 68 % one
    // tau in three would disagree by chance alone.
    constexpr double AgreeCf = 0.95;
    out.append(
        "\nADEV implied by the fit beside the measured OADEV (agree: their 95 % intervals overlap):\n\n");
    for (const char* title : {"Tau", "Min OADEV", "OADEV", "Max OADEV", "Min Fit", "Fit ADEV", "Max Fit"})
        Text(out, 12, title);
    Text(out, 8, "Agree");
    out.push_back('\n');
    for (const TStabilityRow& row : oadev.Rows) {
        // These columns use the table's own Cf.
        const TImpliedAdev fit = ImpliedAdev(s, row.Tau, s.Cf);
        for (const double v : {row.Tau, row.Min.value_or(NAN), row.Sigma.value_or(NAN), row.Max.value_or(NAN),
                               fit.Min, fit.Adev, fit.Max})
            Column(out, 12, v, 3);
        // A second implied interval at 95 % is used only for the verdict.
        const TImpliedAdev wideFit = ImpliedAdev(s, row.Tau, AgreeCf);
        const auto wide = ConfidenceLimits(row.Sigma.value_or(NAN), row.Edf, AgreeCf);
        // Two intervals overlap when each starts below the other's end. A fit of 1.0e-12 ..
        // 1.4e-12 and an OADEV of 1.3e-12 .. 1.8e-12 agree. Absent limits give no.
        const bool agree = wide && wideFit.Min <= wide->Max && wideFit.Max >= wide->Min;
        Text(out, 8, agree ? "yes" : "no");
        out.push_back('\n');
    }
    return out;
}

std::string FormatSpectrumJson(const TPhaseSpectrum& spectrum)
{
    std::string out = "[\n{\"spectrum\": \"psd\", ";
    Json(out, "tau0", spectrum.Tau0);
    out.append(", \"points\": ");
    Whole(out, spectrum.Points);
    out.append(", \"averages\": ");
    Whole(out, spectrum.Averages);
    out.append(", \"rows\": [");
    for (size_t k = 0; k < spectrum.Rows.size(); ++k) {
        const TSpectrumRow& r = spectrum.Rows[k];
        // Each row but the first gets a leading comma.
        out.append(k == 0 ? "\n  {" : ",\n  {");
        Json(out, "f", r.F);
        out.append(", ");
        Json(out, "sx", r.Sx);
        out.append(", ");
        Json(out, "sy", r.Sy);
        out.append(", ");
        Json(out, "sphi", r.Sphi);
        out.append(", ");
        Json(out, "lf", r.Lf);
        out.append(", \"n\": ");
        Whole(out, r.N);
        out.append("}");
    }
    // An empty row list closes on the same line.
    out.append(spectrum.Rows.empty() ? "], \"h\": {" : "\n], \"h\": {");
    for (size_t a = 0; a < spectrum.H.size(); ++a) {
        if (a > 0)
            out.append(", ");
        // Keys are the alpha exponents, so "-2" holds the random-walk FM coefficient.
        Json(out, AlphaKeys[a], spectrum.H[a]);
    }
    out.append("}}\n]\n");
    return out;
}

std::string FormatSpectrumCsv(const TPhaseSpectrum& spectrum)
{
    std::string out = "f,sx,sy,sphi,lf,n,dof,low,high\n";
    for (const TSpectrumRow& r : spectrum.Rows) {
        // An absent S_phi or L(f) leaves its field empty. Each of the five fields is followed by a
        // comma, then comes n.
        for (const std::optional<double> v : {std::optional<double>(r.F), std::optional<double>(r.Sx),
                                              std::optional<double>(r.Sy), r.Sphi, r.Lf}) {
            if (v)
                AppendShortest(out, *v);
            out.push_back(',');
        }
        Whole(out, r.N);
        // Dof, Low and High are always written, each after a comma.
        for (const double v : {r.Dof, r.Low, r.High}) {
            out.push_back(',');
            AppendShortest(out, v);
        }
        out.push_back('\n');
    }
    return out;
}
