#include "analysis/TheoEdf.h"

#include <array>
#include <cmath>
#include <cstddef>

double Theo1Edf(int alpha, int64_t points, int64_t m)
{
    const double n = static_cast<double>(points);
    const double r = 0.75 * static_cast<double>(m);
    if (m < 2 || !(n > r))
        return 0.0;
    switch (alpha) {
    case 2:
        return 0.86 * (n + 1.0) * (n - 4.0 * r / 3.0) / (n - r) * (r / (r + 1.14));
    case 1:
        return (4.798 * n * n - 6.374 * n * r + 12.387 * r) / (std::sqrt(r + 36.6) * (n - r)) *
               (r / (r + 0.3));
    case 0: {
        const double r32 = r * std::sqrt(r);
        return ((4.1 * n + 0.8) / r - (3.1 * n + 6.5) / n) * (r32 / (r32 + 5.2));
    }
    case -1:
        return (2.0 * n * n - 1.3 * n * r - 3.5 * r) / (n * r) * (r * r * r / (r * r * r + 2.3));
    case -2: {
        const double a = 4.4 * n - 1.0;
        return (4.4 * n - 2.0) / (2.9 * r) *
               ((a * a - 8.6 * r * a + 11.4 * r * r) / ((4.4 * n - 3.0) * (4.4 * n - 3.0)));
    }
    default:
        return 0.0;
    }
}

double Theo1BiasFactor(int alpha)
{
    // Rows alpha = 2 .. -2: the expected ratio AVAR / Theo1 at equal tau, as
    // Stable32 applies it (its flicker PM factor is 0.6028, not the rounded
    // 0.6 of the handbook's table).
    static constexpr std::array<double, 5> kRatio{{0.4, 0.6028, 1.0, 1.71, 2.24}};
    if (alpha > 2 || alpha < -2)
        return 1.0;
    return kRatio[static_cast<size_t>(2 - alpha)];
}
