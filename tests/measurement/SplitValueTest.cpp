#include "measurement/SplitValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

TEST(SplitValue, ReadsIntegerAndFraction)
{
    int D = 0;
    TSplitValue v = SplitValue("+000000000123.456000000000", '.', D);
    EXPECT_EQ(v.Int, 123);
    EXPECT_DOUBLE_EQ(v.Frac, 0.456);
    EXPECT_EQ(D, 12);

    v = SplitValue("-000000000002.250000000000", '.', D);
    EXPECT_EQ(v.Int, -2);
    EXPECT_DOUBLE_EQ(v.Frac, -0.25);

    v = SplitValue("-000000000000.750000000000", '.', D);
    EXPECT_EQ(v.Int, 0);
    EXPECT_DOUBLE_EQ(v.Frac, -0.75);

    v = SplitValue("  +1234567890123,0000000001", ',', D);
    EXPECT_EQ(v.Int, 1234567890123);
    EXPECT_DOUBLE_EQ(v.Frac, 1e-10);
    EXPECT_EQ(D, 10);
}

// The fraction is read by integer arithmetic when its digits fit in 53
// bits; it must be the double from_chars gives for "0.ddd" on every length.
TEST(SplitValue, ReadsTheFractionAsFromCharsDoes)
{
    std::mt19937_64 rng(12);
    for (int i = 0; i < 300000; ++i) {
        const size_t length = i % 23;
        std::string text = "+000000012345,";
        std::string reference = "0.";
        for (size_t d = 0; d < length; ++d) {
            // Runs of nines and zeros as well as any digits.
            const char c = i % 3 == 0 ? '9' : i % 3 == 1 && d > 2 ? '0' : static_cast<char>('0' + rng() % 10);
            text.push_back(c);
            reference.push_back(c);
        }
        double want = 0.0;
        std::from_chars(reference.data(), reference.data() + reference.size(), want);
        int decimals = -1;
        const TSplitValue v = SplitValue(text, ',', decimals);
        ASSERT_EQ(decimals, static_cast<int>(length));
        ASSERT_EQ(v.Frac, want) << text;
    }
}

TEST(SplitValue, ReadsTheCounterLayoutAsAnyOther)
{
    // The counter's 26-character field and the same text behind a blank
    // (which takes the general way) give the same value, signed zeros too.
    std::mt19937_64 rng(26);
    for (int i = 0; i < 200000; ++i) {
        std::string field(1, i % 2 ? '-' : '+');
        for (int d = 0; d < 25; ++d)
            field.push_back(d == 12 ? ',' : i % 7 == 0 ? '0' : static_cast<char>('0' + rng() % 10));
        int fieldDecimals = -1, otherDecimals = -1;
        const TSplitValue got = SplitValue(field, ',', fieldDecimals);
        const TSplitValue want = SplitValue(" " + field, ',', otherDecimals);
        ASSERT_EQ(got.Int, want.Int) << field;
        ASSERT_EQ(got.Frac, want.Frac) << field;
        ASSERT_EQ(std::signbit(got.Frac), std::signbit(want.Frac)) << field;
        ASSERT_EQ(fieldDecimals, otherDecimals);
    }
}

TEST(SplitValue, RejectsWhatIsNoValue)
{
    int D = 0;
    for (const char* bad :
         {"+000000000123,456000000000", // other separator
          "+000000000123456000000000", ".5", "+0000000x0123.456000000000", "+000000000123.45600000000x",
          "+99999999999999999999.5", std::string("+12\0.5", 6).c_str()}) {
        EXPECT_THROW(SplitValue(bad, '.', D), EConvertError) << bad;
    }
}

TEST(SplitValue, HalfRoundsTheIntegerPartDown)
{
    TSplitValue h = Half({-2, -0.25});
    EXPECT_EQ(h.Int, -1);
    EXPECT_DOUBLE_EQ(h.Frac, -0.125);
    h = Half({-3, -0.2});
    EXPECT_EQ(h.Int, -2);
    EXPECT_DOUBLE_EQ(h.Frac, 0.4);
    h = Half({7, 0.5});
    EXPECT_EQ(h.Int, 3);
    EXPECT_DOUBLE_EQ(h.Frac, 0.75);
    const TSplitValue t = Twice({-3, -0.2});
    EXPECT_EQ(t.Int, -6);
    EXPECT_DOUBLE_EQ(t.Frac, -0.4);
}

TEST(SplitValue, NormalizeGivesTheFractionTheSignOfTheValue)
{
    struct Case {
        TSplitValue in;
        int64_t Int;
        double Frac;
    } cases[] = {
        {{-2, 0.25}, -1, -0.75}, {{-2, -1.25}, -3, -0.25}, {{5, -0.25}, 4, 0.75},
        {{5, 2.5}, 7, 0.5},      {{0, -0.5}, 0, -0.5},     {{3, -3.0}, 0, 0.0},
    };
    for (const auto& c : cases) {
        const TSplitValue n = Normalize(c.in);
        EXPECT_EQ(n.Int, c.Int) << c.in.Int << " " << c.in.Frac;
        EXPECT_DOUBLE_EQ(n.Frac, c.Frac) << c.in.Int << " " << c.in.Frac;
    }
}

// What Normalize gave when it took the sign of Int + Frac from their sum in
// extended precision; it now decides it by integer arithmetic and must give
// the same on any input.
TSplitValue NormalizeByExtendedSum(const TSplitValue& A)
{
    const long double T = static_cast<long double>(A.Int) + A.Frac;
    const double t = std::trunc(A.Frac);
    if (!std::isfinite(t) || std::fabs(t) > 9.0e18)
        return A;
    const auto ti = static_cast<int64_t>(t);
    if (T < 0 && A.Frac > 0)
        return {A.Int + ti + 1, A.Frac - (t + 1)};
    if (T < 0)
        return {A.Int + ti, A.Frac - t};
    if (A.Frac < 0 && A.Frac != t)
        return {A.Int + ti - 1, A.Frac - (t - 1)};
    return {A.Int + ti, A.Frac - t};
}

TEST(SplitValue, NormalizeAgreesWithTheExtendedSum)
{
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> frac(-3.0, 3.0);
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    // The ends of the range only with fractions that cannot carry past them.
    const int64_t ends[] = {INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1};
    const int64_t ints[] = {0, 1, -1, 2, -3, 999999999999, -1000000000000, 1LL << 53, -(1LL << 62)};
    const double fracs[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 1e-300, -1e-300};
    for (int i = 0; i < 500000; ++i) {
        TSplitValue in;
        switch (i % 4) {
        case 0:
            in = {static_cast<int64_t>(rng() >> 2) - (int64_t{1} << 61), frac(rng)};
            break;
        case 1:
            in = {ints[rng() % std::size(ints)], fracs[rng() % std::size(fracs)]};
            break;
        case 2:
            in = {ints[rng() % std::size(ints)], frac(rng)};
            break;
        default:
            in = {ends[rng() % std::size(ends)], small(rng)};
            break;
        }
        const TSplitValue got = Normalize(in);
        const TSplitValue want = NormalizeByExtendedSum(in);
        ASSERT_EQ(got.Int, want.Int) << in.Int << " " << in.Frac;
        ASSERT_EQ(got.Frac, want.Frac) << in.Int << " " << in.Frac;
        ASSERT_EQ(std::signbit(got.Frac), std::signbit(want.Frac)) << in.Int << " " << in.Frac;
    }
}

TEST(SplitValue, FormatSplitTexts)
{
    struct Case {
        TSplitValue v;
        int D;
        char sep;
        const char* text;
    } cases[] = {
        {{0, -0.5}, 7, '.', "                -0.5000000"},
        {{0, -0.5}, 7, ',', "                -0,5000000"},
        {{76, 0.544}, 12, '.', "           76.544000000000"},
        {{-2, -0.25}, 12, '.', "           -2.250000000000"},
        {{-2, 0.25}, 12, '.', "           -1.750000000000"},
        {{0, 0.0}, 11, '.', "             0.00000000000"},
        {{8191, 0.0}, 11, '.', "          8191.00000000000"},
        // a fraction that rounds up to a whole period moves into the integer part
        {{5, 0.999999999}, 7, '.', "                 6.0000000"},
        {{-5, -0.999999999}, 7, '.', "                -6.0000000"},
        {{0, -0.999999999}, 7, '.', "                -1.0000000"},
        // the widest integer parts
        {{INT64_MIN, 0.0}, 2, '.', "   -9223372036854775808.00"},
        {{INT64_MAX, 0.25}, 2, ',', "    9223372036854775807,25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSplit(c.v, c.D, c.sep), c.text) << c.v.Int << " " << c.v.Frac;
}

TEST(SplitValue, WrapPeriodsGivesTheDifferenceNearestZero)
{
    struct TCase {
        TSplitValue in;
        int64_t modulus;
        double expected;
    };
    const TCase cases[] = {
        {{-999999999990, -0.75}, 1000000000000, 9.25}, // the field wrapped between the readings
        {{999999999990, 0.25}, 1000000000000, -9.75},  // and backwards
        {{12, 0.5}, 1000000000000, 12.5},              // small differences stay as they are
        {{-499999999999, -0.5}, 1000000000000, -499999999999.5},
        {{500000000000, 0.0}, 1000000000000, -500000000000.0}, // the half modulus belongs below
        {{-250000000003, 0.0}, 500000000000, 249999999997.0},  // halved phases: half the modulus
        {{2, -1.75}, 1000000000000, 0.25},                     // fraction of the other sign
        {{INT64_MAX, 0.0}, 1000000000000, 36854775807.0},      // no overflow on the way
        {{INT64_MIN, 0.0}, 1000000000000, -36854775808.0},
        {{INT64_MIN + 1, 0.0}, INT64_MAX, 0.0},
    };
    for (const auto& c : cases) {
        const TSplitValue v = WrapPeriods(c.in, c.modulus);
        EXPECT_DOUBLE_EQ(AsDouble(v), c.expected) << c.in.Int << " " << c.in.Frac;
        EXPECT_LE(std::fabs(static_cast<double>(v.Int)), c.modulus / 2.0) << c.in.Int << " " << c.in.Frac;
    }
}

} // namespace

namespace {

// The value text as std::to_chars lays out the normalised fraction: the
// integer part right-aligned before the separator, a fraction that rounds to
// a whole period carried into it, and the sign of a value between -1 and 0
// in front of its "0".
std::string SplitTextByToChars(const TSplitValue& v, int D, char sep)
{
    TSplitValue n = Normalize(v);
    char f[420];
    const size_t flen =
        static_cast<size_t>(std::to_chars(f, f + sizeof f, n.Frac, std::chars_format::fixed, D).ptr - f);
    std::string frac(f, flen);
    const bool negative = frac[0] == '-';
    if (frac[negative ? 1 : 0] == '1') {
        n.Int += negative ? -1 : 1;
        n.Frac = negative ? -0.0 : 0.0;
    }
    const size_t point = frac.find('.');
    frac = point == std::string::npos ? std::string{} : frac.substr(point);
    if (!frac.empty())
        frac[0] = sep;
    char w[24];
    const std::string whole(w, std::to_chars(w, w + sizeof w, n.Int).ptr);
    const size_t width = static_cast<size_t>(25 - D);
    std::string text = std::string(whole.size() < width ? width - whole.size() : 0, ' ') + whole + frac;
    if (n.Int == 0 && n.Frac < 0 && D <= 23)
        text[static_cast<size_t>(23 - D)] = '-';
    return text;
}

} // namespace

TEST(SplitValue, FormatSplitMatchesTheTextOfToChars)
{
    // Random phases and differences, fractions just below a whole period (the
    // carry), exact ties between two last digits, and signed zeros.
    std::mt19937_64 rng(1217);
    std::uniform_real_distribution<double> frac(-1.0, 1.0);
    const int64_t ints[] = {0, 1, -1, 76, -2, 999999999999, -1000000000000, 1LL << 53, -(1LL << 62)};
    const double near[] = {0.0,   -0.0,   0.9999999999995, -0.9999999999995, 0.99999999999999989, 0.5, -0.5,
                           0.125, -0.375, 1e-13,           -1e-13,           0.49999999999999994};
    long mismatches = 0;
    for (int i = 0; i < 600000; ++i) {
        const int D = i % 3 == 0 ? 1 + static_cast<int>(rng() % 21) : 12;
        TSplitValue v;
        switch (i % 4) {
        case 0:
            v = {static_cast<int64_t>(rng() >> 24) - (int64_t{1} << 39), frac(rng)};
            break;
        case 1:
            v = {ints[rng() % std::size(ints)], near[rng() % std::size(near)]};
            break;
        case 2: // odd / 2^(D+1): halfway between two texts
            v = {ints[rng() % std::size(ints)],
                 (rng() & 1 ? 1.0 : -1.0) *
                     std::ldexp(static_cast<double>((rng() % (uint64_t{1} << std::min(D + 1, 52))) | 1),
                                -std::min(D + 1, 52))};
            break;
        default:
            v = {ints[rng() % std::size(ints)], frac(rng)};
            break;
        }
        const char sep = i & 1 ? ',' : '.';
        const std::string got = FormatSplit(v, D, sep);
        const std::string want = SplitTextByToChars(v, D, sep);
        if (got != want && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << v.Int << " " << v.Frac << " D=" << D << ": '" << got
                          << "' instead of '" << want << "'";
    }
    EXPECT_EQ(mismatches, 0);
}

// AsDouble must give what the extended sum rounded to double always gave:
// the logs' frequencies and the graph's values depend on its last bit. The
// hard cases put the exact sum a hair beside a point halfway between two
// doubles, where rounding twice can differ from rounding once.
TEST(SplitValue, AsDoubleIsTheExtendedSumRounded)
{
    auto extended = [](const TSplitValue& v) {
        return static_cast<double>(static_cast<long double>(v.Int) + static_cast<long double>(v.Frac));
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> frac(-1.0, 1.0);
    const double beside[] = {0.0, 0x1p-30, 0x1p-40, 0x1p-50, 0x1p-60, 0x1p-70, 0x1p-80};
    long mismatches = 0;
    for (int i = 0; i < 400000; ++i) {
        const int bits = 1 + static_cast<int>(rng() % 62);
        const auto magnitude = static_cast<int64_t>(rng() >> (64 - bits));
        TSplitValue v{rng() & 1 ? -magnitude : magnitude, frac(rng)};
        if (i % 2 == 0 && bits >= 2 && bits <= 53) {
            // An odd multiple of half a unit of the sum's last place (the
            // unit of |Int| at 2^(bits-1) and above is 2^(bits-53)), moved
            // by a little, within the fraction.
            const double half = std::ldexp(1.0, bits - 54);
            const auto odd = static_cast<double>((rng() % (uint64_t{1} << std::min(54 - bits, 50))) | 1);
            const double step = beside[rng() % std::size(beside)] * (rng() & 1 ? 1.0 : -1.0);
            v.Frac = (rng() & 1 ? 1.0 : -1.0) * (odd * half + step);
            if (!(std::fabs(v.Frac) < 1.0))
                v.Frac = frac(rng);
        }
        if (i % 8 == 1) {
            // Beside the point halfway below a power of two, where the
            // doubles' spacing halves: Int + Frac = 2^p - 2^(p-54) + a step.
            const int p = 12 + static_cast<int>(rng() % 41);
            const double step = std::ldexp(static_cast<double>(rng() % 5) - 2.0, -53);
            v = {(int64_t{1} << p) - 1, 1.0 - std::ldexp(1.0, p - 54) + step};
        }
        if (i % 97 == 0)
            v.Int = i % 2 ? INT64_MAX - static_cast<int64_t>(rng() % 1000) : int64_t{1} << 53;
        const double got = AsDouble(v);
        const double want = extended(v);
        if (std::memcmp(&got, &want, sizeof got) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << v.Int << " " << v.Frac << ": " << got << " instead of " << want;
    }
    for (const TSplitValue v :
         {TSplitValue{0, -0.0}, TSplitValue{0, 0.0}, TSplitValue{3, -3.0}, TSplitValue{1, std::nan("")},
          TSplitValue{1, -INFINITY}, TSplitValue{-5, 1e-320}}) {
        const double got = AsDouble(v);
        const double want = extended(v);
        EXPECT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want)))
            << v.Int << " " << v.Frac;
    }
    EXPECT_EQ(mismatches, 0);
}
