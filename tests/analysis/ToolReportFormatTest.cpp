// The tool's output forms, exactly as written.

#include "analysis/StabilityReportFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>

namespace {

// Two results are built. The OADEV rows carry alpha and both bounds. The MTIE row sets only sigma
// and leaves alpha, min and max empty. The row fields run af, tau, n, alpha, sigma, min, max and
// then the rest.
std::vector<TStabilityResult> Results()
{
    TStabilityResult oadev;
    oadev.Deviation = TDeviation::Oadev;
    oadev.Tau0 = 1.0;
    oadev.Points = 1001;
    oadev.Gaps = 0;
    oadev.Rows.push_back({1, 1.0, 999, 0, 0.29223, 0.28515, 0.29987, 998.0, std::nullopt, std::nullopt, 0.0});
    // 0.1 + 0.2 must print as 0.30000000000000004, the shortest text that reads back to the same
    // double. 1e-300 forces a three-digit exponent into every form.
    oadev.Rows.push_back({2, 2.0, 997, -1, 0.1 + 0.2, 0.1, 1e-300, 12.5, std::nullopt, std::nullopt, 0.0});
    TStabilityResult mtie;
    mtie.Deviation = TDeviation::Mtie;
    mtie.Tau0 = 0.001;
    mtie.Points = 4;
    mtie.Gaps = 1;
    mtie.Rows.push_back({1, 0.001, 3, std::nullopt, 2.5e-9, std::nullopt, std::nullopt, 0.0, std::nullopt,
                         std::nullopt, 0.0});
    return {oadev, mtie};
}

TEST(ToolReportFormat, Json)
{
    // In the JSON, results are separated by ",\n" and rows are indented two spaces. Whole doubles
    // print without a point (tau 1), and an empty optional prints as null. The keys come as min,
    // sigma, max even though the row stores sigma first.
    EXPECT_EQ(
        FormatStabilityJson(Results()),
        "[\n"
        "{\"deviation\": \"oadev\", \"tau0\": 1, \"points\": 1001, \"gaps\": 0, \"rows\": [\n"
        "  {\"af\": 1, \"tau\": 1, \"n\": 999, \"alpha\": 0, \"min\": 0.28515, \"sigma\": 0.29223, \"max\": "
        "0.29987},\n"
        "  {\"af\": 2, \"tau\": 2, \"n\": 997, \"alpha\": -1, \"min\": 0.1, \"sigma\": 0.30000000000000004, "
        "\"max\": 1e-300}\n"
        "]},\n"
        "{\"deviation\": \"mtie\", \"tau0\": 0.001, \"points\": 4, \"gaps\": 1, \"rows\": [\n"
        "  {\"af\": 1, \"tau\": 0.001, \"n\": 3, \"alpha\": null, \"min\": null, \"sigma\": 2.5e-09, "
        "\"max\": null}\n"
        "]}\n"
        "]\n");
    // An empty result list still yields a well-formed empty array.
    EXPECT_EQ(FormatStabilityJson({}), "[\n]\n");
}

TEST(ToolReportFormat, Csv)
{
    // A single header serves every deviation, and each empty optional becomes an empty field. The
    // MTIE row therefore ends "3,,,2.5e-09,".
    EXPECT_EQ(FormatStabilityCsv(Results()), "deviation,af,tau,n,alpha,min,sigma,max\n"
                                             "oadev,1,1,999,0,0.28515,0.29223,0.29987\n"
                                             "oadev,2,2,997,-1,0.1,0.30000000000000004,1e-300\n"
                                             "mtie,1,0.001,3,,,2.5e-09,\n");
}

TEST(ToolReportFormat, TableReadsLikeStable32)
{
    const std::string t = FormatStabilityTable(Results(), 0.683);
    // Only the first block, up to the first blank line, is compared. Values print in four-digit
    // scientific form, right-aligned. "1.0000e-300" takes eleven characters and keeps just one
    // space before it, so the column's right edge still holds.
    EXPECT_EQ(
        t.substr(0, t.find("\n\n") + 1),
        "Overlapping Allan deviation (OADEV)   tau0 1 s   1001 points   0 gaps   confidence factor 0.683\n"
        "        AF         Tau          #  Alpha   Min Sigma       Sigma   Max Sigma\n"
        "         1  1.0000e+00        999      0  2.8515e-01  2.9223e-01  2.9987e-01\n"
        "         2  2.0000e+00        997     -1  1.0000e-01  3.0000e-01 1.0000e-300\n");
    // With a single gap the header says "1 gap", against "0 gaps" above.
    EXPECT_NE(t.find("\nMaximum time interval error (MTIE)   tau0 0.001 s   4 points   1 gap   confidence"),
              std::string::npos);
    // An empty optional shows as a right-aligned "-" in its column.
    EXPECT_NE(t.find("         1  1.0000e-03          3      -           -  2.5000e-09           -\n"),
              std::string::npos)
        << t;
}

// Every number reads back to the same double, under any locale.
// A negative variance estimate is told as such in every form: never a sigma.
TEST(ToolReportFormat, HatSourcesWithANegativeEstimate)
{
    // There are two sources. "time base" has a positive variance and a full sigma. "channel 2" has
    // a negative variance, with no sigma and no min, only a max.
    THatResult hat;
    hat.Deviation = TDeviation::Mdev;
    hat.Tau0 = 0.5;
    hat.Points = 100;
    hat.Sources = {{"time base",
                    {{.Af = 1,
                      .Tau = 0.5,
                      .N = 97,
                      .Alpha = std::nullopt,
                      .Sigma = 2e-10,
                      .Min = 1.5e-10,
                      .Max = 3e-10,
                      .Edf = 40.0,
                      .AlphaAf = std::nullopt,
                      .Part = std::nullopt,
                      .Variance = 4e-20}}},
                   {"channel 2",
                    {{.Af = 1,
                      .Tau = 0.5,
                      .N = 97,
                      .Alpha = std::nullopt,
                      .Sigma = std::nullopt,
                      .Min = std::nullopt,
                      .Max = 1e-10,
                      .Edf = 0.0,
                      .AlphaAf = std::nullopt,
                      .Part = std::nullopt,
                      .Variance = -1e-21}}}};
    const std::string table = FormatHatTable({hat}, 0.683);
    // The title adds "-HAT" to the deviation's short name and names the source after "of".
    EXPECT_NE(
        table.find("Modified Allan deviation (MDEV-HAT) of time base   tau0 0.5 s   100 points   0 gaps"),
        std::string::npos)
        << table;
    // For a negative estimate the table puts the word "negative" where sigma would stand and
    // prints the signed variance last.
    EXPECT_NE(
        table.find("         1  5.0000e-01         97           -    negative  1.0000e-10  -1.0000e-21\n"),
        std::string::npos)
        << table;
    // The JSON holds one object per source, tagged with "source", and each row gains a "variance"
    // key. Here sigma is null while the variance keeps its sign.
    const std::string json = FormatHatJson({hat});
    EXPECT_NE(json.find("{\"deviation\": \"mdev-hat\", \"source\": \"channel 2\", \"tau0\": 0.5, "
                        "\"points\": 100, \"gaps\": 0, \"rows\": [\n"
                        "  {\"af\": 1, \"tau\": 0.5, \"n\": 97, \"alpha\": null, \"min\": null, "
                        "\"sigma\": null, \"max\": 1e-10, \"variance\": -1e-21}\n]}"),
              std::string::npos)
        << json;
    // The hat CSV has no alpha column. Each source's rows carry the source name as a bare field.
    EXPECT_EQ(FormatHatCsv({hat}), "deviation,source,af,tau,n,min,sigma,max,variance\n"
                                   "mdev-hat,time base,1,0.5,97,1.5e-10,2e-10,3e-10,4e-20\n"
                                   "mdev-hat,channel 2,1,0.5,97,,,1e-10,-1e-21\n");
}

TEST(ToolReportFormat, ShortestNumbersRoundTripWhateverTheLocale)
{
    // The returned text is copied at once, since the next setlocale call may overwrite the string
    // it points to.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // German formatting uses a decimal comma. If the locale is not installed, setlocale fails and
    // the test runs under the unchanged locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // 5e-324 is the smallest subnormal double and needs an exponent of three digits.
    for (const double v : {0.1, 1.0 / 3, 2.0e-15, 6.02214076e23, 123456789.125, -0.0, 5e-324}) {
        std::string s;
        AppendShortest(s, v);
        EXPECT_EQ(s.find(','), std::string::npos) << s;
        double back = 0;
        // from_chars ignores the locale and reads only a decimal point, so a comma in the text
        // would stop it early and fail the compare below.
        std::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_EQ(back, v) << s;
    }
    std::setlocale(LC_ALL, old.c_str());
}

} // namespace
