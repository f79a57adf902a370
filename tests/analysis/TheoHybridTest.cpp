// TheoH is OADEV up to a tenth of the record and TheoBR beyond, each row
// exactly as its own estimator gives it and marked with which one it is.

#include <gtest/gtest.h>

#include "analysis/Stability.h"
#include "tests/analysis/ReferenceData.h"

#include <algorithm>

namespace {

TEST(TheoHybrid, AllanRowsThenTheoBrRows)
{
    const TPhaseData data = reference::StablePhaseFile();
    const TStabilityResult h = ComputeStability(TDeviation::Theoh, data, TTauSelection{});
    const TStabilityResult allan = ComputeStability(TDeviation::Oadev, data, TTauSelection{});
    const TStabilityResult br = ComputeStability(TDeviation::Theobr, data, TTauSelection{});
    // Octaves: OADEV at 1 .. 64 (a tenth of 1001 points is 100), TheoBR at
    // 256 and 512 (0.75 m at least 100).
    ASSERT_EQ(h.Rows.size(), 9u);
    for (size_t i = 0; i < h.Rows.size(); ++i) {
        const TStabilityRow& row = h.Rows[i];
        const bool theo = row.Af > 100;
        EXPECT_EQ(row.Part, theo ? TDeviation::Theobr : TDeviation::Oadev) << "AF " << row.Af;
        const std::vector<TStabilityRow>& own = theo ? br.Rows : allan.Rows;
        const auto it =
            std::find_if(own.begin(), own.end(), [&](const TStabilityRow& r) { return r.Af == row.Af; });
        ASSERT_NE(it, own.end()) << "AF " << row.Af;
        EXPECT_EQ(row.Tau, it->Tau) << "AF " << row.Af;
        EXPECT_EQ(row.N, it->N) << "AF " << row.Af;
        EXPECT_EQ(row.Sigma, it->Sigma) << "AF " << row.Af;
        EXPECT_EQ(row.Alpha, it->Alpha) << "AF " << row.Af;
        EXPECT_EQ(row.Max, it->Max) << "AF " << row.Af;
    }
    EXPECT_EQ(h.Rows.back().Af, 512);
    EXPECT_DOUBLE_EQ(h.Rows.back().Tau, 384.0);
}

} // namespace
