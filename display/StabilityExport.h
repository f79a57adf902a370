#pragma once
// The texts the stability window exports: the sigma-tau table in the
// layout of the stability tool (AF, Tau, #, Alpha, Min Sigma, Sigma,
// Max Sigma, as Stable32 prints it), the same rows as CSV, and a series'
// time error as a plain phase file (seconds, one value per line, "nan" for
// a gap) that the tool reads. Numbers never pass through the C locale.

#include "analysis/StabilityTypes.h"

#include <string>
#include <vector>

class TStabilityExport {
public:
    /// Table under a title line with tau0, points, gaps and the confidence factor.
    static std::string Table(const TStabilityResult& r, double Cf, const std::string& heading);
    /// deviation,af,tau,n,alpha,min,sigma,max; empty fields where a value does not apply.
    static std::string Csv(const TStabilityResult& r);
    /// "# " comment lines, then one value per line with every digit a double
    /// needs to read back the same; "nan" for a gap. Gaps before the first
    /// value are left out: a phase file without time tags begins with a value.
    static std::string PhaseFile(const std::vector<double>& x, const std::vector<std::string>& comments);
    /// One row's numbers as the table shows them ("1.2345e-11", "-" where none).
    static std::string Sigma(const std::optional<double>& v);
    static std::string Tau(double tau);
};
