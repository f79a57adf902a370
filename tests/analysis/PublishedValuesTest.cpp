// Every deviation against the values NIST SP 1065 prints for its test sets
// (the NBS 9-point set at tau 1 and 2, the 1000-point set at tau 1, 10 and
// 100), to all printed digits.

#include <gtest/gtest.h>

#include "analysis/Stability.h"
#include "tests/analysis/ReferenceData.h"

namespace {

// Pairs one deviation with its expected sigmas; Sigma[i] belongs to the i-th averaging factor
// passed to ExpectPublished.
struct TPublished {
    TDeviation Deviation;
    std::vector<double> Sigma; ///< at the factors of the set, in order
};

// Computes the deviation at exactly the listed averaging factors. It requires one row per factor,
// in the same order, and compares each sigma with the printed value to the given number of digits.
void ExpectPublished(const TPhaseData& data, const std::vector<int64_t>& factors, const TPublished& p,
                     int digits)
{
    const TStabilityResult r = ComputeStability(p.Deviation, data, TTauSelection{TTauSpacing::List, factors});
    // A fatal assertion here keeps the loop below from indexing past the rows that were returned.
    ASSERT_EQ(r.Rows.size(), factors.size()) << DeviationName(p.Deviation);
    for (size_t i = 0; i < factors.size(); ++i) {
        EXPECT_EQ(r.Rows[i].Af, factors[i]);
        EXPECT_TRUE(reference::MatchesPrinted(r.Rows[i].Sigma.value(), p.Sigma[i], digits))
            << DeviationName(p.Deviation) << " AF " << factors[i] << ": " << *r.Rows[i].Sigma
            << " vs published " << p.Sigma[i];
    }
}

TEST(PublishedValues, Nbs9PointSet)
{
    // ComputeStability takes phase, so the frequency set is turned into phase with tau0 1 first.
    const TPhaseData data = PhaseFromFrequency(reference::Nbs9Frequency(), 1.0);
    // At AF 1 several deviations share one value, and Tdev equals Mdev / sqrt(3) times tau:
    // 91.22945 / 1.7320508 gives 52.67135.
    const std::vector<TPublished> table = {
        {TDeviation::Adev, {91.22945, 115.8082}},   {TDeviation::Oadev, {91.22945, 85.95287}},
        {TDeviation::Mdev, {91.22945, 74.78849}},   {TDeviation::Tdev, {52.67135, 86.35831}},
        {TDeviation::Hdev, {70.80607, 116.7980}},   {TDeviation::Ohdev, {70.80607, 85.61487}},
        {TDeviation::Totdev, {91.22945, 93.90379}},
    };
    for (const TPublished& p : table)
        ExpectPublished(data, {1, 2}, p, 7);
}

TEST(PublishedValues, Thousand)
{
    const TPhaseData data = PhaseFromFrequency(reference::Thousand(), 1.0);
    // The same relation holds here: 0.2922319 / 1.7320508 gives 0.1687202.
    const std::vector<TPublished> table = {
        {TDeviation::Adev, {2.922319e-01, 9.965736e-02, 3.897804e-02}},
        {TDeviation::Oadev, {2.922319e-01, 9.159953e-02, 3.241343e-02}},
        {TDeviation::Mdev, {2.922319e-01, 6.172376e-02, 2.170921e-02}},
        {TDeviation::Tdev, {1.687202e-01, 3.563623e-01, 1.253382e+00}},
        {TDeviation::Hdev, {2.943883e-01, 1.052754e-01, 3.910861e-02}},
        {TDeviation::Ohdev, {2.943883e-01, 9.581083e-02, 3.237638e-02}},
        {TDeviation::Totdev, {2.922319e-01, 9.134743e-02, 3.406530e-02}},
    };
    for (const TPublished& p : table)
        ExpectPublished(data, {1, 10, 100}, p, 7);
}

} // namespace
