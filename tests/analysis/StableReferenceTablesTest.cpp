// The total, Theo1 and TIE rms deviations against Stable32's published
// tables for PHASE.DAT (tests/analysis/data/stable32, Stable32 1.53): every
// row, including the ones marked with '#' in the files, with the term count
// exact (to the five printed digits above 99,999), the noise type equal, sigma within 1e-4 and the confidence
// limits within 1e-3 (relative). Theo1's published limits are zero (Stable32 does not print them with a fixed
// noise type) and are not compared.
//
// Where Stable32 does something we cannot reproduce, the row is listed below
// with what differs, so that any other difference fails:
//  - limits of MTOTDEV and TTOTDEV from AF 16 on, where Stable32's EDF is
//    40 % larger than the modified Allan EDF it uses below AF 16, and of
//    HTOTDEV below AF 16, at AF 128 and 256 (flicker PM) and with a fixed
//    white PM noise type, where its EDF is neither the Hadamard total EDF
//    table (which it follows from AF 16 to 64) nor Greenhall's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/Stability.h"
#include "tests/analysis/ReferenceData.h"

namespace {

struct TTableRow {
    int64_t Af = 0;
    double Tau = 0.0;
    int64_t N = 0;
    int Alpha = 0;
    double Min = 0.0;
    double Sigma = 0.0;
    double Max = 0.0;
    bool HasInterval = true;
};

// A data row is a line of numbers, possibly behind a '#' that marks it.
std::vector<TTableRow> ReadTable(const std::string& name, bool tieRms)
{
    std::ifstream in(std::string(ZVAM_SOURCE_DIR) + "/tests/analysis/data/stable32/" + name);
    EXPECT_TRUE(in.good()) << name;
    in.imbue(std::locale::classic());
    std::vector<TTableRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            line.erase(0, 1);
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        TTableRow r;
        double n = 0.0;
        if (tieRms) {
            if (!(s >> r.Af >> r.Tau >> n >> r.Sigma))
                continue;
            r.HasInterval = false;
        } else if (!(s >> r.Af >> r.Tau >> n >> r.Alpha >> r.Min >> r.Sigma >> r.Max))
            continue;
        r.N = std::llround(n);
        r.HasInterval = r.HasInterval && r.Max > 0.0;
        rows.push_back(r);
    }
    return rows;
}

struct TTableCase {
    const char* File;
    TDeviation Deviation;
    std::optional<int> Alpha;
    /// Rows whose limits come from an EDF we do not reproduce.
    std::vector<int64_t> OwnEdf;
};

bool Listed(const std::vector<int64_t>& afs, int64_t af)
{
    return std::find(afs.begin(), afs.end(), af) != afs.end();
}

bool Near(double value, double published, double tolerance)
{
    return std::fabs(value - published) <= tolerance * std::fabs(published);
}

TEST(StableReferenceTables, EveryRowAgrees)
{
    const std::vector<TTableCase> cases = {
        {"phase_dat_mtotdev_octave.txt", TDeviation::Mtotdev, std::nullopt, {16, 32, 64, 128, 256}},
        {"phase_dat_ttotdev_octave.txt", TDeviation::Ttotdev, std::nullopt, {16, 32, 64, 128, 256}},
        {"phase_dat_htotdev_octave.txt", TDeviation::Htotdev, std::nullopt, {1, 2, 4, 8, 128, 256}},
        {"phase_dat_htotdev_octave_nobias.txt", TDeviation::Htotdev, 2, {1, 2, 4, 8, 16, 32, 64, 128, 256}},
        {"phase_dat_theo1.txt", TDeviation::Theo1, 1, {}},
        {"phase_dat_theo1_alpha0.txt", TDeviation::Theo1, 0, {}},
        {"phase_dat_tierms.txt", TDeviation::Tierms, std::nullopt, {}},
    };
    const TPhaseData data = reference::StablePhaseFile();
    for (const TTableCase& c : cases) {
        const std::vector<TTableRow> table = ReadTable(c.File, c.Deviation == TDeviation::Tierms);
        ASSERT_FALSE(table.empty()) << c.File;
        TTauSelection sel{TTauSpacing::List, {}};
        for (const TTableRow& t : table)
            sel.Factors.push_back(t.Af);
        const TStabilityResult r = ComputeStability(c.Deviation, data, sel, 0.683, c.Alpha);
        ASSERT_EQ(r.Rows.size(), table.size()) << c.File;
        for (size_t i = 0; i < table.size(); ++i) {
            const TTableRow& t = table[i];
            const TStabilityRow& row = r.Rows[i];
            const std::string where = std::string(c.File) + " AF " + std::to_string(t.Af);
            EXPECT_EQ(row.Af, t.Af) << where;
            EXPECT_TRUE(Near(row.Tau, t.Tau, 1e-4)) << where << ": tau " << row.Tau;
            // Theo1's counts pass 99,999 and are printed to five digits.
            EXPECT_TRUE(t.N < 100000 ? row.N == t.N
                                     : reference::MatchesPrinted(static_cast<double>(row.N),
                                                                 static_cast<double>(t.N), 5))
                << where << ": n " << row.N << " vs " << t.N;
            if (c.Deviation == TDeviation::Tierms) {
                EXPECT_TRUE(Near(row.Sigma.value(), t.Sigma, 1e-4))
                    << where << ": " << *row.Sigma << " vs " << t.Sigma;
                EXPECT_FALSE(row.Alpha.has_value()) << where;
                continue;
            }
            EXPECT_TRUE(Near(row.Sigma.value(), t.Sigma, 1e-4))
                << where << ": " << *row.Sigma << " vs " << t.Sigma;
            EXPECT_EQ(row.Alpha, t.Alpha) << where;
            if (!t.HasInterval || Listed(c.OwnEdf, t.Af))
                continue;
            ASSERT_TRUE(row.Min && row.Max) << where;
            EXPECT_TRUE(Near(*row.Min, t.Min, 1e-3))
                << where << ": min " << *row.Min << " vs " << t.Min << " edf " << row.Edf;
            EXPECT_TRUE(Near(*row.Max, t.Max, 1e-3))
                << where << ": max " << *row.Max << " vs " << t.Max << " edf " << row.Edf;
        }
    }
}

TEST(StableReferenceTables, ManyTauSpacingIsStable32s)
{
    // The Theo1 table's factors are Stable32's many-tau spacing from AF 10 on.
    std::vector<int64_t> published;
    for (const TTableRow& t : ReadTable("phase_dat_theo1.txt", false))
        published.push_back(t.Af);
    std::vector<int64_t> many =
        AveragingFactors(TTauSelection{TTauSpacing::Many, {}}, 1001, TDeviation::Theo1);
    std::erase_if(many, [](int64_t m) { return m < 10; });
    EXPECT_EQ(many, published);
    // The other deviations step by one factor, thinning out the same way.
    const std::vector<int64_t> oadev =
        AveragingFactors(TTauSelection{TTauSpacing::Many, {}}, 1001, TDeviation::Oadev);
    ASSERT_GE(oadev.size(), 145u);
    EXPECT_EQ(oadev[141], 142);
    EXPECT_EQ(oadev[142], 144);
    EXPECT_EQ(oadev.back(), 250);
}

} // namespace
