// A row depends on its record and its factor only: not on which other
// factors were asked for, and its EDF only on the points it actually used.

#include <gtest/gtest.h>

#include "analysis/Stability.h"
#include "tests/analysis/ReferenceData.h"

#include <cmath>

namespace {

TEST(RowIndependence, NoiseTypeDoesNotDependOnTheOtherFactors)
{
    // AF 113 of 1001 points has eight frequency values: too few to tell.
    const TPhaseData data = reference::StablePhaseFile();
    for (TDeviation d : {TDeviation::Oadev, TDeviation::Mdev, TDeviation::Totdev, TDeviation::Mtotdev}) {
        SCOPED_TRACE(std::string(DeviationName(d)));
        const auto alone = ComputeStability(d, data, TTauSelection{TTauSpacing::List, {113}});
        ASSERT_EQ(alone.Rows.size(), 1u);
        EXPECT_EQ(alone.Rows[0].AlphaAf, 100);
        for (int64_t other : {75, 93}) {
            const auto with = ComputeStability(d, data, TTauSelection{TTauSpacing::List, {other, 113}});
            ASSERT_EQ(with.Rows.size(), 2u);
            EXPECT_EQ(with.Rows[1].Alpha, alone.Rows[0].Alpha) << "with AF " << other;
            EXPECT_EQ(with.Rows[1].Max, alone.Rows[0].Max) << "with AF " << other;
        }
    }
}

TEST(RowIndependence, TotdevEdfCountsThePointsUsed)
{
    // 1000 points with 800 missing against the same 200 points without the
    // gap: at a fixed noise type the EDF is the same.
    const TPhaseData full = reference::StablePhaseFile();
    TPhaseData gappy;
    TPhaseData compact;
    for (size_t i = 0; i < 1000; ++i) {
        const bool kept = i < 100 || i >= 900;
        gappy.X.push_back(kept ? full.X[i] : NAN);
        if (kept)
            compact.X.push_back(full.X[i]);
    }
    const TTauSelection af16{TTauSpacing::List, {16}};
    const auto a = ComputeStability(TDeviation::Totdev, gappy, af16, 0.683, 0);
    const auto b = ComputeStability(TDeviation::Totdev, compact, af16, 0.683, 0);
    ASSERT_EQ(a.Rows.size(), 1u);
    ASSERT_EQ(b.Rows.size(), 1u);
    EXPECT_NEAR(a.Rows[0].Edf, b.Rows[0].Edf, 1e-9 * b.Rows[0].Edf);
}

} // namespace
