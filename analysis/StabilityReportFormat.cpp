/*
 * Turns stability results and cornered-hat results into the tool's table, JSON and CSV text, each
 * call building one std::string by appending to it. Small helpers write integers, shortest doubles
 * and four-decimal scientific numbers with std::to_chars. Cell right-aligns whatever a writer
 * lambda appends by padding in front of it afterwards. Both JSON forms share JsonObjectRest and
 * JsonRowStart, so stability and hat objects carry the same header fields and row keys, and each
 * caller adds its own keys before the closing brace. A value that is absent or not finite becomes
 * null in JSON, an empty field in CSV and a placeholder in tables.
 */
#include "analysis/StabilityReportFormat.h"

#include <charconv>
#include <cmath>

namespace {

// Twenty-four chars hold any int64_t in decimal, which is at most 20 characters with the sign, so
// ptr always marks the end of the digits.
void AppendInt(std::string& out, int64_t v)
{
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void AppendScientific(std::string& out, double v, int decimals)
{
    // Forty-eight chars hold a sign, one digit, the point, the decimals asked for and the
    // exponent; this file only ever asks for four decimals.
    char buf[48];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, decimals).ptr);
}

void Pad(std::string& out, size_t start, size_t width)
{
    // Pad measures what was appended since Start and inserts the spaces in front of it, so a text
    // wider than Width is kept whole rather than cut. For Width 12 and the 10-char "1.0000e-09",
    // two spaces go in front.
    const size_t len = out.size() - start;
    if (len < width)
        out.insert(start, width - len, ' ');
}

// Right-aligned cell of a table.
template <typename F>
void Cell(std::string& out, size_t width, F&& write)
{
    // The writer appends straight to Out, so its length is known only afterwards; that is why the
    // padding is inserted at Start instead of being written first.
    const size_t start = out.size();
    write();
    Pad(out, start, width);
}

void JsonNumber(std::string& out, double v)
{
    // JSON has no literal for NaN or infinity, so any non-finite value is written as null.
    if (std::isfinite(v))
        AppendShortest(out, v);
    else
        out.append("null");
}

void JsonOptional(std::string& out, const std::optional<double>& v)
{
    if (v)
        JsonNumber(out, *v);
    else
        out.append("null");
}

std::string Upper(std::string_view s)
{
    // Only the ASCII letters a to z change; every other byte passes through unchanged.
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// "tau0": .., "points": .., "gaps": .., "rows": [ ...the rows... ]} of one result.
template <typename Row, typename WriteRow>
void JsonObjectRest(std::string& out, double tau0, int64_t points, int64_t gaps, const std::vector<Row>& rows,
                    WriteRow&& writeRow)
{
    out.append("\"tau0\": ");
    JsonNumber(out, tau0);
    out.append(", \"points\": ");
    AppendInt(out, points);
    out.append(", \"gaps\": ");
    AppendInt(out, gaps);
    // Each row goes on its own line after two spaces of indent. An empty list closes directly as
    // "rows": []} with no newline inside the brackets.
    out.append(", \"rows\": [");
    for (size_t k = 0; k < rows.size(); ++k) {
        out.append(k == 0 ? "\n  " : ",\n  ");
        writeRow(rows[k]);
    }
    out.append(rows.empty() ? "]}" : "\n]}");
}

// {"af": .., "tau": .., "n": .., "alpha": .., "min": .., "sigma": .., "max": .. (no closing brace)
void JsonRowStart(std::string& out, int64_t af, double tau, int64_t n, const std::optional<int>& alpha,
                  const std::optional<double>& min, const std::optional<double>& sigma,
                  const std::optional<double>& max)
{
    // The object is left open so that each caller can append its own keys, such as estimator,
    // alpha_af or variance, and then the closing brace.
    out.append("{\"af\": ");
    AppendInt(out, af);
    out.append(", \"tau\": ");
    JsonNumber(out, tau);
    out.append(", \"n\": ");
    AppendInt(out, n);
    out.append(", \"alpha\": ");
    // Alpha is an integer noise type or null; min, sigma and max go through JsonOptional, so each
    // of them is null whether it is absent or not finite.
    if (alpha)
        AppendInt(out, *alpha);
    else
        out.append("null");
    out.append(", \"min\": ");
    JsonOptional(out, min);
    out.append(", \"sigma\": ");
    JsonOptional(out, sigma);
    out.append(", \"max\": ");
    JsonOptional(out, max);
}

std::string HatName(TDeviation d)
{
    // The hat's table title, JSON and CSV all name the deviation with this -hat suffix.
    return std::string(DeviationName(d)) + "-hat";
}

// Title line of one table: the deviation, then tau0, points, gaps and Cf.
void AppendTitleFigures(std::string& out, double tau0, int64_t points, int64_t gaps, double cf)
{
    out.append("   tau0 ");
    AppendShortest(out, tau0);
    out.append(" s   ");
    AppendInt(out, points);
    out.append(" points   ");
    AppendInt(out, gaps);
    // The singular is used for exactly one gap only; zero gaps also reads "gaps".
    out.append(gaps == 1 ? " gap" : " gaps");
    out.append("   confidence factor ");
    AppendShortest(out, cf);
    out.push_back('\n');
}

// Column widths of the tables.
constexpr size_t WAf = 10, WTau = 12, WN = 11, WAlpha = 6, WSigma = 12, WVariance = 13;

// The first three cells of a table row: AF, tau and the number of terms.
void RowStartCells(std::string& out, const TStabilityRow& row)
{
    // AF and the term count are printed as integers, and Tau in scientific form with four
    // decimals.
    Cell(out, WAf, [&] { AppendInt(out, row.Af); });
    Cell(out, WTau, [&] { AppendScientific(out, row.Tau, 4); });
    Cell(out, WN, [&] { AppendInt(out, row.N); });
}

// A sigma cell, or none where there is no finite value.
void SigmaCell(std::string& out, const std::optional<double>& v, const char* none)
{
    // None is the placeholder for an absent or non-finite value. The hat table passes "negative"
    // here for the sigma of a negative variance.
    Cell(out, WSigma, [&] {
        if (v && std::isfinite(*v))
            AppendScientific(out, *v, 4);
        else
            out.append(none);
    });
}

// af,tau,n[,alpha],min,sigma,max of a CSV row; empty fields where there is
// no finite value.
void AppendCsvFields(std::string& out, const TStabilityRow& row, bool withAlpha)
{
    // Writes nothing for an absent or non-finite value, so that field stays empty between its
    // commas.
    auto optional = [&](const std::optional<double>& v) {
        if (v && std::isfinite(*v))
            AppendShortest(out, *v);
    };
    AppendInt(out, row.Af);
    out.push_back(',');
    AppendShortest(out, row.Tau);
    out.push_back(',');
    AppendInt(out, row.N);
    out.push_back(',');
    // A row without an alpha still keeps its empty alpha field, so every line has as many fields
    // as the header that goes with it.
    if (withAlpha) {
        if (row.Alpha)
            AppendInt(out, *row.Alpha);
        out.push_back(',');
    }
    optional(row.Min);
    out.push_back(',');
    optional(row.Sigma);
    out.push_back(',');
    optional(row.Max);
}

} // namespace

// Given no format or precision, to_chars writes the shortest text that parses back to the same
// double, and 32 chars hold any such form.
void AppendShortest(std::string& out, double value)
{
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// Each result gets a title line, a line on how tau relates to AF where that applies, a header row,
// one line per row, and then footnotes for the starred alphas.
std::string FormatStabilityTable(const std::vector<TStabilityResult>& results, double cf)
{
    std::string out;
    for (const TStabilityResult& r : results) {
        // Every table already ends in a newline, so one more before each table but the first
        // leaves a single blank line between tables.
        if (!out.empty())
            out.push_back('\n');
        if (r.Deviation == TDeviation::Mtie)
            out.append("Maximum time interval error");
        else if (r.Deviation == TDeviation::Tierms)
            out.append("Time interval error, rms");
        else
            out.append(DeviationTitle(r.Deviation)).append(" deviation");
        out.append(" (").append(Upper(DeviationName(r.Deviation))).append(")");
        AppendTitleFigures(out, r.Tau0, r.Points, r.Gaps, cf);
        if (r.Deviation == TDeviation::Theo1 || r.Deviation == TDeviation::Theobr)
            out.append("  Tau = 0.75 AF tau0\n");
        if (r.Deviation == TDeviation::Theoh)
            out.append("  OADEV rows at Tau = AF tau0, TheoBR rows (marked T) at Tau = 0.75 AF tau0\n");
        const char* const heads[] = {"AF", "Tau", "#", "Alpha", "Min Sigma", "Sigma", "Max Sigma"};
        // The alpha column is one wider than WAlpha, so that the star after a borrowed noise type
        // still fits.
        const size_t widths[] = {WAf, WTau, WN, WAlpha + 1, WSigma, WSigma, WSigma};
        for (size_t c = 0; c < 7; ++c)
            Cell(out, widths[c], [&] { out.append(heads[c]); });
        out.push_back('\n');
        for (const TStabilityRow& row : r.Rows) {
            RowStartCells(out, row);
            // The star marks a row whose AlphaAf is set, meaning its noise type came from another
            // factor or was assumed. The footnotes below the table give each starred row's reason.
            Cell(out, WAlpha + 1, [&] {
                if (row.Alpha)
                    AppendInt(out, *row.Alpha);
                else
                    out.push_back('-');
                if (row.AlphaAf)
                    out.push_back('*');
            });
            SigmaCell(out, row.Min, "-");
            SigmaCell(out, row.Sigma, "-");
            SigmaCell(out, row.Max, "-");
            // Within a TheoH table, the rows computed by TheoBR are marked T, matching the note
            // under the title.
            if (row.Part == TDeviation::Theobr)
                out.append("  T");
            out.push_back('\n');
        }
        if (r.Rows.empty())
            out.append("  (no averaging factor with enough points)\n");
        // An AlphaAf above zero names the factor at which the noise type was identified. Zero or
        // less means that no factor up to this one had enough points, so white FM was assumed. For
        // example, AF 4096 with AlphaAf 1024 reads "too few points at AF 4096 to tell the noise
        // type: identified at AF 1024".
        for (const TStabilityRow& row : r.Rows)
            if (row.AlphaAf) {
                out.append("  * too few points at AF ");
                AppendInt(out, row.Af);
                if (*row.AlphaAf > 0) {
                    out.append(" to tell the noise type: identified at AF ");
                    AppendInt(out, *row.AlphaAf);
                } else
                    out.append(" or any shorter one to tell the noise type: white FM assumed");
                out.push_back('\n');
            }
    }
    return out;
}

std::string FormatStabilityJson(const std::vector<TStabilityResult>& results, const std::string& dataJson)
{
    std::string out = "[";
    for (size_t i = 0; i < results.size(); ++i) {
        const TStabilityResult& r = results[i];
        out.append(i == 0 ? "\n" : ",\n");
        out.append("{\"deviation\": \"").append(DeviationName(r.Deviation)).append("\", ");
        // DataJson is inserted verbatim, so it must already be a JSON value; when it is empty, the
        // data key is left out altogether.
        if (!dataJson.empty())
            out.append("\"data\": ").append(dataJson).append(", ");
        JsonObjectRest(out, r.Tau0, r.Points, r.Gaps, r.Rows, [&](const TStabilityRow& row) {
            JsonRowStart(out, row.Af, row.Tau, row.N, row.Alpha, row.Min, row.Sigma, row.Max);
            // The estimator key appears only on rows that carry a Part, and alpha_af only where
            // the noise type was borrowed or assumed.
            if (row.Part)
                out.append(", \"estimator\": \"").append(DeviationName(*row.Part)).append("\"");
            if (row.AlphaAf) {
                out.append(", \"alpha_af\": ");
                AppendInt(out, *row.AlphaAf);
            }
            out.append("}");
        });
    }
    out.append("\n]\n");
    return out;
}

// A single header covers every result; each row becomes one line that starts with its deviation's
// name, and a result with no rows adds no lines.
std::string FormatStabilityCsv(const std::vector<TStabilityResult>& results)
{
    std::string out = "deviation,af,tau,n,alpha,min,sigma,max\n";
    for (const TStabilityResult& r : results)
        for (const TStabilityRow& row : r.Rows) {
            out.append(DeviationName(r.Deviation)).push_back(',');
            AppendCsvFields(out, row, true);
            out.push_back('\n');
        }
    return out;
}

// One table per source for each deviation, in result order. There is no alpha column, and the
// variance takes the last column.
std::string FormatHatTable(const std::vector<THatResult>& results, double cf)
{
    std::string out;
    for (const THatResult& r : results)
        for (const THatSource& source : r.Sources) {
            if (!out.empty())
                out.push_back('\n');
            out.append(DeviationTitle(r.Deviation))
                .append(" deviation (")
                .append(Upper(HatName(r.Deviation)));
            out.append(") of ").append(source.Name);
            AppendTitleFigures(out, r.Tau0, r.Points, r.Gaps, cf);
            const char* const heads[] = {"AF", "Tau", "#", "Min Sigma", "Sigma", "Max Sigma", "Variance"};
            const size_t widths[] = {WAf, WTau, WN, WSigma, WSigma, WSigma, WVariance};
            for (size_t c = 0; c < 7; ++c)
                Cell(out, widths[c], [&] { out.append(heads[c]); });
            out.push_back('\n');
            for (const TStabilityRow& row : source.Rows) {
                RowStartCells(out, row);
                SigmaCell(out, row.Min, "-");
                // A negative variance has no square root, so its Sigma cell reads "negative" where
                // a dash would otherwise stand.
                SigmaCell(out, row.Sigma, row.Variance < 0 ? "negative" : "-");
                SigmaCell(out, row.Max, "-");
                // The variance is printed even when it is negative, so it is the one cell that
                // still shows that estimate.
                Cell(out, WVariance, [&] { AppendScientific(out, row.Variance, 4); });
                out.push_back('\n');
            }
            if (source.Rows.empty())
                out.append("  (no averaging factor with enough points)\n");
        }
    return out;
}

std::string FormatHatJson(const std::vector<THatResult>& results)
{
    std::string out = "[";
    // The objects come from two nested loops, so a flag rather than an index tells which one is
    // first and needs no comma before it.
    bool first = true;
    for (const THatResult& r : results)
        for (const THatSource& source : r.Sources) {
            out.append(first ? "\n" : ",\n");
            first = false;
            out.append("{\"deviation\": \"").append(HatName(r.Deviation)).append("\", \"source\": \"");
            out.append(source.Name).append("\", ");
            JsonObjectRest(out, r.Tau0, r.Points, r.Gaps, source.Rows, [&](const TStabilityRow& row) {
                // Hat rows carry no noise type, so every hat row's alpha is written as null.
                JsonRowStart(out, row.Af, row.Tau, row.N, std::nullopt, row.Min, row.Sigma, row.Max);
                out.append(", \"variance\": ");
                JsonNumber(out, row.Variance);
                out.append("}");
            });
        }
    out.append("\n]\n");
    return out;
}

std::string FormatHatCsv(const std::vector<THatResult>& results)
{
    std::string out = "deviation,source,af,tau,n,min,sigma,max,variance\n";
    for (const THatResult& r : results)
        for (const THatSource& source : r.Sources)
            for (const TStabilityRow& row : source.Rows) {
                out.append(HatName(r.Deviation)).push_back(',');
                out.append(source.Name).push_back(',');
                AppendCsvFields(out, row, false);
                out.push_back(',');
                // A non-finite variance leaves the last field empty, just as the other optional
                // fields are left.
                if (std::isfinite(row.Variance))
                    AppendShortest(out, row.Variance);
                out.push_back('\n');
            }
    return out;
}
