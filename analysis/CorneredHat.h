#pragma once
// Each oscillator's own instability from the differences between them: the
// three-cornered hat of Gray and Allan, and for more than three sources the
// N-cornered hat, the unweighted least-squares solution of
// var(i - j) = var(i) + var(j) over every pair (Barnes; Gray and Allan 1974;
// NIST SP 1065, section on the three-cornered hat).
//
// It works for every variance that adds over independent sources: the Allan
// variance, the modified Allan variance and the time variance alike. It
// assumes the sources are uncorrelated; a correlated pair shows up as a
// source whose variance comes out negative, which is reported as such.

#include "analysis/StabilityTypes.h"

#include <optional>
#include <string>
#include <vector>

/// One source's rows: N is the smallest term count among its pairs; Min is
/// none where the lower limit is not positive, Max where even the upper one
/// is not; Edf is 0 where the estimate is not positive.
struct THatSource {
    std::string Name;
    std::vector<TStabilityRow> Rows;
};

struct THatResult {
    TDeviation Deviation = TDeviation::Oadev;
    double Tau0 = 1.0;
    int64_t Points = 0;
    int64_t Gaps = 0;
    std::vector<THatSource> Sources;
    std::vector<std::string> Notes;
};

/// measured is a list of series (named measuredNames), each one source's
/// phase against a common reference, all on the same time grid (the same
/// reports). With includeReference the reference is a source of its own (its
/// series is zero against itself), named referenceName; without it the
/// reference cancels out of every pair. Needs at least three sources in all.
/// d is Oadev, Mdev or Tdev. Throws std::invalid_argument otherwise or when
/// the series differ in length or spacing.
THatResult ComputeCorneredHat(TDeviation d, const std::vector<TPhaseData>& measured,
                              const std::vector<std::string>& measuredNames, bool includeReference,
                              const std::string& referenceName, const TTauSelection& sel, double cf = 0.683);

/// The least-squares source variances from the pair variances; Pair(i, j)
/// for i < j is at index PairIndex(i, j, n). Exposed for the tests.
std::vector<double> HatSourceVariances(const std::vector<double>& pairVariances, int sources);
int HatPairIndex(int i, int j, int sources);
/// The variance of source Source's estimate, carried from the pair
/// variances' sampling spread (their EDF); 0 where a pair has no EDF.
double HatVarianceSpread(int source, int sources, const std::vector<double>& pairVariances,
                         const std::vector<double>& pairEdf, const std::vector<double>& sourceVariances);
