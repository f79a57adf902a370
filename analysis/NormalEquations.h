#pragma once
// The small dense systems of the least-squares fits (a polynomial through the
// phase, the power-law levels): Gauss-Jordan elimination with partial
// pivoting on the augmented matrix, in place.

#include <array>

/// Solves the N x N system in the first N columns of M with right-hand side
/// in column N (N <= 5); the solution is left in column N, and M's first N
/// columns become the identity's multiples. False when a pivot is smaller
/// than Tiny times the largest diagonal entry, the matrix being singular for
/// the purpose.
bool SolveNormalEquations(std::array<std::array<double, 6>, 5>& m, int n, double tiny = 1e-13);
