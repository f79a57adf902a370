/*
 * Solves the fits' small linear systems by Gauss-Jordan elimination with row swaps, leaving each
 * unknown in the right-hand column.
 */
#include "analysis/NormalEquations.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool SolveNormalEquations(std::array<std::array<double, 6>, 5>& m, int n, double tiny)
{
    double scale = 0.0;
    for (int d = 0; d < n; ++d)
        scale = std::max(scale, std::fabs(m[d][d]));
    for (int p = 0; p < n; ++p) {
        int best = p;
        for (int r = p + 1; r < n; ++r)
            if (std::fabs(m[r][p]) > std::fabs(m[best][p]))
                best = r;
        // The bound scales with the largest original diagonal magnitude, and the negated test also
        // rejects a NaN pivot.
        if (!(std::fabs(m[best][p]) > tiny * scale))
            return false;
        std::swap(m[p], m[best]);
        for (int r = 0; r < n; ++r) {
            if (r == p)
                continue;
            const double k = m[r][p] / m[p][p];
            for (int c = p; c <= n; ++c)
                m[r][c] -= k * m[p][c];
        }
    }
    for (int r = 0; r < n; ++r)
        m[r][n] /= m[r][r];
    return true;
}
