// The integer-arithmetic number texts give exactly the characters of
// std::to_chars: on every edge (ties, carries, signed zero, the ends of the
// fast range) and on millions of random values. ZVAM_NUMBER_TEXT_VALUES sets
// how many random values each test draws (a long proof run takes 10^9).

#include "measurement/ZVM_NumberTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

long RandomCount()
{
    const char* text = std::getenv("ZVAM_NUMBER_TEXT_VALUES");
    return text && *text ? std::atol(text) : 3000000;
}

std::string Reference(double v, std::chars_format format, int precision)
{
    char buf[420];
    return {buf, std::to_chars(buf, buf + sizeof buf, v, format, precision).ptr};
}

std::string Fixed(double v, int decimals)
{
    char buf[420];
    return {buf, FixedChars(buf, sizeof buf, v, decimals)};
}

std::string Scientific(double v, int precision)
{
    char buf[40];
    return {buf, ScientificChars(buf, sizeof buf, v, precision)};
}

double FromBits(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Counts the mismatches and shows the first few.
class TMismatches {
public:
    void Check(double v, int precision, const std::string& got, const std::string& want)
    {
        if (got == want)
            return;
        if (++count_ <= 5)
            ADD_FAILURE() << std::hexfloat << v << " with " << precision << ": " << got << " instead of "
                          << want;
    }
    long Count() const { return count_; }

private:
    long count_ = 0;
};

void CheckFixed(TMismatches& m, double v, int decimals)
{
    m.Check(v, decimals, Fixed(v, decimals), Reference(v, std::chars_format::fixed, decimals));
}

void CheckScientific(TMismatches& m, double v, int precision)
{
    m.Check(v, precision, Scientific(v, precision), Reference(v, std::chars_format::scientific, precision));
}

// Values where rounding, carries and the range of the integer path turn.
std::vector<double> EdgeValues()
{
    std::vector<double> v = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.05,
                             0.15,
                             0.25,
                             0.35,
                             0.125,
                             0.375,
                             0.9999999999995,
                             9.9999999999995,
                             0.99999999999999989,
                             999999999999.99988, // just below the phase field's wrap
                             1e12,
                             99999999.999, // the out-of-range frequencies
                             999999999.999,
                             131072000.0,
                             4000.0,
                             1e-7,
                             -1.23456785e-7,
                             5e-324, // the smallest denormal
                             2.2250738585072014e-308,
                             std::numeric_limits<double>::max(),
                             9007199254740992.0, // 2^53
                             9007199254740993.0,
                             9223372036854774784.0, // the largest double below 2^63
                             9223372036854775808.0, // 2^63
                             18446744073709551616.0,
                             1e19,
                             1e20};
    // The neighbours of powers of ten and of two, where the integer part
    // gains a digit or the exponent of the value changes.
    for (int e = -20; e <= 22; ++e) {
        const double p = std::pow(10.0, e);
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(p);
        v.push_back(std::nextafter(p, 1e300));
    }
    for (int e = -80; e <= 70; ++e)
        v.push_back(std::ldexp(1.0, e));
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        v.push_back(-v[i]);
    return v;
}

TEST(NumberTexts, FixedMatchesToCharsOnTheEdges)
{
    TMismatches m;
    for (double v : EdgeValues())
        for (int d = 0; d <= 60; ++d)
            CheckFixed(m, v, d);
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, FixedBreaksExactTiesToEven)
{
    // odd / 2^(d+1) lies exactly halfway between two texts with d decimals;
    // with an integer part in front the tie must still go to the even digit.
    TMismatches m;
    for (int d = 0; d <= 27; ++d)
        for (uint64_t j = 1; j < 4000; j += 2)
            for (double whole : {0.0, 1.0, 7.0, 76.0, 8191.0, 1e6, 1e7 + 3.0})
                for (double sign : {1.0, -1.0}) {
                    const double v =
                        sign * (whole + std::ldexp(static_cast<double>(j % (uint64_t{2} << d)), -(d + 1)));
                    CheckFixed(m, v, d);
                }
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(Fixed(0.125, 2), "0.12");
    EXPECT_EQ(Fixed(0.375, 2), "0.38");
    EXPECT_EQ(Fixed(-2.5, 0), "-2");
}

TEST(NumberTexts, FixedMatchesToCharsOnRandomValues)
{
    // Half the draws are any finite double at all; the other half are values
    // the program shows: frequencies, phase fractions and relative offsets.
    std::mt19937_64 rng(20261217);
    std::uniform_int_distribution<int> decimals(0, 30);
    std::uniform_real_distribution<double> frequency(1000.0, 131072000.0);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    std::uniform_real_distribution<double> exponent(-24.0, 12.0);
    TMismatches m;
    const long count = RandomCount();
    for (long i = 0; i < count; ++i) {
        double v;
        switch (i % 4) {
        case 0:
            do
                v = FromBits(rng());
            while (!std::isfinite(v));
            break;
        case 1:
            v = frequency(rng);
            break;
        case 2:
            v = fraction(rng);
            break;
        default:
            v = std::pow(10.0, exponent(rng)) * (rng() & 1 ? 1.0 : -1.0);
            break;
        }
        CheckFixed(m, v, i % 4 == 1 ? 11 : decimals(rng));
    }
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, FixedMatchesToCharsNextToHalfway)
{
    // (k + 1/2) / 10^d and its neighbours lie at or next to a tie for d
    // decimals: where a product in double that came out at the half must
    // leave the decision to the exact digits.
    std::mt19937_64 rng(2412);
    std::uniform_real_distribution<double> shift(-0.2, 0.2);
    TMismatches m;
    const long count = RandomCount();
    for (long i = 0; i < count; ++i) {
        const int d = static_cast<int>(i % 17);
        const double whole = i % 3 == 0 ? 0.0 : static_cast<double>(rng() % 200000000);
        const uint64_t k = rng() % (uint64_t{1} << 50);
        const double unit = std::pow(10.0, -d);
        double v =
            whole + (static_cast<double>(k % 1000000000000000ULL) + 0.5 + (i % 2 ? shift(rng) : 0.0)) * unit;
        if (i % 5 == 0)
            v = std::nextafter(v, i % 10 == 0 ? 0.0 : 1e300);
        CheckFixed(m, v, d);
        CheckFixed(m, -v, d);
    }
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, FixedWritesEveryDigitPattern)
{
    // Every pair of digits in every place of an eight-digit block, and the
    // blocks' ends, through a value whose decimals are exact.
    TMismatches m;
    for (uint64_t block : {0ULL, 1ULL, 9ULL, 10ULL, 99999999ULL, 10000000ULL, 12345678ULL, 87654321ULL})
        CheckFixed(m, static_cast<double>(block) / 256.0, 8);
    for (int place = 0; place < 8; place += 2)
        for (uint64_t pair = 0; pair < 100; ++pair) {
            uint64_t digits = pair;
            for (int p = 0; p < place; ++p)
                digits *= 10;
            CheckFixed(m, static_cast<double>(digits * 7 % 100000000), 8);
            CheckFixed(m, static_cast<double>(digits) + 0.25, 10);
            CheckFixed(m, static_cast<double>(digits) / 1024.0, 10);
        }
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, ScientificMatchesToChars)
{
    TMismatches m;
    for (double v : EdgeValues())
        for (int p = 0; p <= 17; ++p)
            CheckScientific(m, v, p);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-25.0, 8.0);
    std::uniform_int_distribution<int> precision(0, 17);
    const long count = RandomCount() / 2;
    for (long i = 0; i < count; ++i) {
        double v;
        if (i % 2 == 0) {
            do
                v = FromBits(rng());
            while (!std::isfinite(v));
        } else {
            v = std::pow(10.0, exponent(rng)) * (rng() & 1 ? 1.0 : -1.0);
        }
        CheckScientific(m, v, i % 4 == 1 ? 7 : precision(rng));
    }
    EXPECT_EQ(m.Count(), 0);
}

// The digits of a decimal text, and its decimals, as the readers pass them.
bool ReadWithDecimalValue(const std::string& text, double& value)
{
    unsigned __int128 digits = 0;
    int decimals = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            point = true;
            continue;
        }
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        decimals += point ? 1 : 0;
    }
    return DecimalValue(digits, decimals, value);
}

// The same text as its integer part and its fraction, as the report reader
// passes them; false when either has more than 19 digits.
bool ReadWithDecimalPartsValue(const std::string& text, double& value)
{
    const size_t point = std::min(text.find('.'), text.size());
    const std::string head = text.substr(0, point);
    const std::string tail = point < text.size() ? text.substr(point + 1) : "";
    uint64_t whole = 0, fraction = 0;
    return ReadDigits(head, whole) && ReadDigits(tail, fraction) &&
           DecimalPartsValue(whole, fraction, static_cast<int>(tail.size()), value);
}

void CheckDecimal(TMismatches& m, const std::string& text, long& taken)
{
    double want = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), want);
    auto check = [&](const char* reader, double got) {
        if (got != want) {
            char a[40], b[40];
            std::snprintf(a, sizeof a, "%a", got);
            std::snprintf(b, sizeof b, "%a", want);
            m.Check(want, 0, text + " " + reader + " " + a, text + " " + b);
        }
    };
    double got = 0.0;
    if (ReadWithDecimalPartsValue(text, got))
        check("parts", got);
    if (!ReadWithDecimalValue(text, got))
        return;
    ++taken;
    check("digits", got);
}

TEST(NumberTexts, DecimalValueMatchesFromChars)
{
    // Decimal texts as the counter sends them (up to 26 digits, every
    // position of the point, runs of nines and zeros): DecimalValue must give
    // from_chars' double whenever it takes the digits, and take nearly all.
    std::mt19937_64 rng(3);
    TMismatches m;
    long taken = 0;
    const long count = RandomCount() / 2;
    for (long i = 0; i < count; ++i) {
        const int length = 1 + static_cast<int>(rng() % 26);
        const int decimals = static_cast<int>(rng() % static_cast<uint64_t>(length));
        std::string text;
        for (int d = 0; d < length; ++d) {
            if (d == length - decimals)
                text.push_back('.');
            const uint64_t r = rng() % 16;
            text.push_back(r < 3 ? '9' : r < 6 ? '0' : static_cast<char>('0' + r % 10));
        }
        CheckDecimal(m, text, taken);
    }
    EXPECT_GT(taken, count * 9 / 10);
    // Exactly halfway between two doubles above 2^53 (an odd integer there),
    // and a hair either side of it.
    for (uint64_t j = 0; j < 2000; ++j) {
        const uint64_t tie = (uint64_t{1} << 53) + 2 * (j * 7919) + 1;
        const std::string whole = std::to_string(tie);
        CheckDecimal(m, whole, taken);
        CheckDecimal(m, whole + ".000000000001", taken);
        CheckDecimal(m, std::to_string(tie - 1) + ".999999999999", taken);
    }
    // Beside the point halfway between two doubles of 1 to 2^53 (a kHz value
    // with its 14 decimals and more), and on it where the decimals reach it:
    // the cases where rounding the fraction first could tip the sum. Every
    // fourth lies just below a power of two, where the doubles' spacing
    // halves.
    for (int i = 0; i < 20000; ++i) {
        const int bits = 1 + static_cast<int>(rng() % 53);
        const double low = i % 4 == 0
                               ? std::nextafter(std::ldexp(1.0, bits), 0.0)
                               : std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, bits - 1);
        const long double mid = (static_cast<long double>(low) + std::nextafter(low, 2 * low)) / 2;
        const int decimals = 10 + static_cast<int>(rng() % 10);
        char buf[64]; // to_chars: the text must not follow the desktop's locale
        const std::string text(
            buf, std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::fixed, decimals).ptr);
        CheckDecimal(m, text, taken);
        std::string next = text; // one more in the last decimal
        for (size_t at = next.size(); at-- > 0;) {
            if (next[at] == '.')
                continue;
            if (next[at] != '9') {
                ++next[at];
                break;
            }
            next[at] = '0';
        }
        CheckDecimal(m, next, taken);
    }
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, ReadDigitsTakesOnlyDigits)
{
    struct Case {
        const char* text;
        bool read;
        uint64_t value;
    } cases[] = {
        {"", true, 0},
        {"7", true, 7},
        {"12345678", true, 12345678},
        {"0000000000123456789", true, 123456789},
        {"9999999999999999999", true, 9999999999999999999ULL},
        {"99999999999999999999", false, 0}, // 20 digits
        {"1234567:", false, 0},             // the characters either side of the digits
        {"/2345678", false, 0},
        {"12345 78", false, 0},
        {"123456789-", false, 0},
        {"1234\x80"
         "678",
         false, 0},
    };
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(ReadDigits(c.text, v), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// "%*.*f" from to_chars: the separator put in, padded to width, cut.
std::string TableReference(double v, int decimals, int width, size_t cut, char sep)
{
    std::string text = Reference(v, std::chars_format::fixed, decimals);
    if (decimals > 0)
        text[text.size() - static_cast<size_t>(decimals) - 1] = sep;
    if (text.size() < static_cast<size_t>(width))
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text.substr(0, cut);
}

TEST(NumberTexts, TableTextsMatchToCharsWithPaddingAndCut)
{
    // Every width around the text's own length, cut or not, with either
    // separator: the text written straight into the table must be the one
    // the general way writes.
    std::mt19937_64 rng(1712);
    std::uniform_int_distribution<int> decimals(0, 22);
    std::uniform_int_distribution<int> width(0, 30);
    std::uniform_real_distribution<double> frequency(1000.0, 131072000.0);
    std::vector<double> values = EdgeValues();
    for (long i = 0; i < RandomCount() / 10; ++i)
        values.push_back(i % 2 ? frequency(rng) : FromBits(rng()));
    TMismatches m;
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (!std::isfinite(v))
            continue;
        const int d = i % 3 == 0 ? 11 : decimals(rng);
        const int w = width(rng);
        const size_t cut = i % 2 ? static_cast<size_t>(-1) : static_cast<size_t>(width(rng));
        const char sep = i % 4 < 2 ? ',' : '.';
        std::string out = "|";
        AppendFixedCut(out, v, d, w, cut, sep);
        m.Check(v, d, out, "|" + TableReference(v, d, w, cut, sep));
    }
    EXPECT_EQ(m.Count(), 0);
}

TEST(NumberTexts, TableTexts)
{
    struct Case {
        double v;
        int decimals;
        int width;
        size_t cut;
        char sep;
        const char* text;
    } cases[] = {
        {10000000.125, 11, 22, 99, ',', "  10000000,12500000000"},
        {-0.0, 3, 8, 99, '.', "  -0.000"},
        {99999999.999, 11, 17, 17, '.', "99999999.99899999"}, // the double is 99999999.99899999797...
        {std::nan(""), 11, 6, 99, '.', "   NAN"},
        {-HUGE_VAL, 2, 0, 99, ',', "-INF"},
        {1.5, 0, 3, 99, ',', "  2"},
    };
    for (const auto& c : cases) {
        std::string out = "|";
        AppendFixedCut(out, c.v, c.decimals, c.width, c.cut, c.sep);
        EXPECT_EQ(out, std::string("|") + c.text) << c.v;
    }
    std::string out;
    AppendSignedExponent(out, 1.25e-7, ',');
    AppendSignedExponent(out, -0.0, '.');
    AppendSignedExponent(out, 9.99999996e-13, '.');
    EXPECT_EQ(out, "+1,2500000E-07-0.0000000E+00+1.0000000E-12");
}

} // namespace
