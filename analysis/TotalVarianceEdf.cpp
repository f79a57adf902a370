#include "analysis/TotalVarianceEdf.h"

#include <array>
#include <cstddef>

double TotalVarianceEdf(int alpha, int64_t points, int64_t m)
{
    struct TBC {
        double B;
        double C;
    };
    static constexpr std::array<TBC, 3> kTable{{{1.50, 0.0}, {1.17, 0.22}, {0.93, 0.36}}};
    if (alpha > 0 || alpha < -2 || m < 1 || points < 2)
        return 0.0;
    const TBC& e = kTable[static_cast<size_t>(-alpha)];
    return e.B * static_cast<double>(points) / static_cast<double>(m) - e.C;
}

double HadamardTotalVarianceEdf(int alpha, int64_t points, int64_t m)
{
    struct TB {
        double B0;
        double B1;
    };
    // Rows alpha = 0 .. -2.
    static constexpr std::array<TB, 3> kTable{{{0.559, 1.004}, {0.868, 1.140}, {0.938, 1.696}}};
    if (alpha > 0 || alpha < -2 || m < 1 || points < 2)
        return 0.0;
    const TB& e = kTable[static_cast<size_t>(-alpha)];
    const double r = static_cast<double>(points) / static_cast<double>(m);
    return r / (e.B0 + e.B1 / r);
}
