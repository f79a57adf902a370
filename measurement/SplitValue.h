#pragma once
// A phase value of up to 26 characters as 64-bit integer part plus double
// fraction: a double alone would lose the last decimals of a large phase.

#include "base/CommonTypes.h"
#include "measurement/ZVM_NumberTexts.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

struct TSplitValue {
    int64_t Int = 0;
    double Frac = 0.0;
};

// The small operations are inline: each report takes a few of them for
// every channel.

/// (A.Int - B.Int, A.Frac - B.Frac)
inline TSplitValue Sub(const TSplitValue& A, const TSplitValue& B)
{
    return {static_cast<int64_t>(static_cast<uint64_t>(A.Int) - static_cast<uint64_t>(B.Int)),
            A.Frac - B.Frac};
}
/// AsDouble where the double arithmetic below cannot tell.
double AsDoubleExtended(const TSplitValue& A);
/// A.Int + A.Frac in extended precision, rounded to double.
inline double AsDouble(const TSplitValue& A)
{
    // The extended sum rounded to double is the sum rounded once (s), unless
    // the extended rounding put it exactly on a point halfway between two
    // doubles (every double and halfway point is an extended value), which
    // only a sum within one extended unit of such a point can do. The
    // two-sum gives the sum's rounding error e exactly; for |e| that close
    // to half a unit of s's last place, and at the ends of the range, the
    // extended arithmetic decides. (Below a power of two the halfway point
    // is nearer, but a sum landing there rounds to the power of two, s.)
    // The extended sum goes through memory and would make every channel's
    // value wait on it.
    constexpr int64_t Exact = int64_t{1} << 53;
    if (A.Int > -Exact && A.Int < Exact) {
        const double a = static_cast<double>(A.Int);
        const double s = a + A.Frac;
        const double b = s - a;
        const double e = (a - (s - b)) + (A.Frac - b);
        // Finite and far from the subnormals, so both powers are normal.
        const int E = BinaryExponent(s);
        if (E > 64 - 1023 && E < 1024) {
            const double half = PowerOfTwo(E - 53);
            if (half - std::fabs(e) > PowerOfTwo(E - 63))
                return s;
        }
    }
    return AsDoubleExtended(A);
}
/// (2 A.Int, 2 A.Frac)
inline TSplitValue Twice(const TSplitValue& A)
{
    return {static_cast<int64_t>(static_cast<uint64_t>(A.Int) * 2u), 2.0 * A.Frac};
}
/// Half of the value with Int rounded toward minus infinity.
inline TSplitValue Half(const TSplitValue& A)
{
    // Arithmetic shift rounds toward minus infinity; the bit shifted out is
    // the remainder taken as 0 or 1.
    const int64_t floorHalf = A.Int >> 1;
    const int64_t rest = A.Int & 1;
    return {floorHalf, (A.Frac + static_cast<double>(rest)) * 0.5};
}
/// Normalize for a fraction of a period or more.
TSplitValue NormalizeWhole(const TSplitValue& A);
/// Same value with Frac carrying the sign of the whole value and |Frac| < 1.
inline TSplitValue Normalize(const TSplitValue& A)
{
    // Nearly every value has a fraction below one period: at most one period
    // moves. Adding +0.0 turns a fraction of -0.0 into 0.0, as NormalizeWhole
    // does.
    if (A.Frac > -1.0 && A.Frac < 1.0) {
        if (A.Int > 0 && A.Frac < 0)
            return {A.Int - 1, A.Frac + 1.0};
        if (A.Int < 0 && A.Frac > 0)
            return {A.Int + 1, A.Frac - 1.0};
        return {A.Int, A.Frac + 0.0};
    }
    return NormalizeWhole(A);
}

/// Periods after which the counter's 12-digit phase field starts again at 0.
inline constexpr int64_t PhaseFieldPeriods = 1000000000000;
/// WrapPeriods for a normalised value outside [-modulus/2, modulus/2).
TSplitValue WrapOutside(TSplitValue N, int64_t modulus);
/// A difference of phases that are known only modulo `modulus` periods, as
/// the value of that class nearest to zero: normalised, with the integer part
/// in [-modulus/2, modulus/2). A phase field that wrapped between the two
/// readings then still gives the small true difference.
inline TSplitValue WrapPeriods(const TSplitValue& A, int64_t modulus = PhaseFieldPeriods)
{
    const TSplitValue N = Normalize(A);
    if (modulus <= 1)
        return N;
    // A difference already in [-modulus/2, modulus/2) stays as it is; only
    // a wrapped one pays for the division.
    const int64_t half = modulus / 2;
    if (N.Int >= -half && N.Int < half && N.Frac > -1.0 && N.Frac < 1.0)
        return N;
    return WrapOutside(N, modulus);
}
/// Reads a value text with the given decimal separator; decimals receives the
/// number of characters after the separator. Throws EConvertError.
TSplitValue SplitValue(std::string_view S, char decimalSeparator, int& decimals);

/// Value text of V with D decimals (26 characters while the integer part
/// fits), written into out (reusing its capacity).
void FormatSplitTo(std::string& out, const TSplitValue& V, int D, char decimalSeparator);
std::string FormatSplit(const TSplitValue& V, int D, char decimalSeparator);
