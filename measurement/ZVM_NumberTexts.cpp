#include "measurement/ZVM_NumberTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int MaxPow10 = 19;        // 10^19 still fits in 64 bits
constexpr int MaxFastDecimals = 27; // and 5^27

static_assert(Pow10Int.size() == MaxPow10 + 1);

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr auto Pow5 = [] {
    std::array<uint64_t, MaxFastDecimals + 1> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

// The digits of a non-negative finite value a rounded to `decimals` places:
// the integer part and the fraction as an integer below 10^decimals. The
// value is m * 2^e exactly, and its fraction times 10^d is the fraction's
// bits times 5^d over 2^(-e-d): below 2^116, so the rounding sees the exact
// remainder and breaks ties to even as to_chars does. False when the
// integer part would not fit in 63 bits, the fraction's digits not in 63
// bits, or there are more than 27 decimals (to_chars writes those).
bool FixedDigits(double a, int decimals, uint64_t& whole, uint64_t& frac, bool& roundedUp)
{
    if (decimals < 0 || decimals > MaxFastDecimals)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    roundedUp = false;
    frac = 0;
    if (e >= 0) {
        if (e > 10) // m < 2^53: up to 2^10 the product stays below 2^63
            return false;
        whole = m << e;
        return true;
    }
    const int s = -e;
    uint64_t fracBits = m;
    whole = 0;
    if (s < 64) {
        whole = m >> s;
        fracBits = m & ((uint64_t{1} << s) - 1);
    }
    using u128 = unsigned __int128;
    const u128 product = static_cast<u128>(fracBits) * Pow5[static_cast<size_t>(decimals)];
    const int shift = s - decimals;
    constexpr u128 limit = u128{1} << 63;
    if (shift <= 0) { // the fraction has no more than `decimals` digits
        const u128 exact = product << -shift;
        if (exact >= limit)
            return false;
        frac = static_cast<uint64_t>(exact);
        return true;
    }
    if (shift >= 117) // product < 2^116: below half a unit of the last place
        return true;
    const u128 quotient = product >> shift;
    if (quotient >= limit)
        return false;
    const u128 rest = product & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    frac = static_cast<uint64_t>(quotient);
    const uint64_t last = decimals == 0 ? whole : frac;
    if (rest > half || (rest == half && (last & 1) != 0)) {
        roundedUp = true;
        ++frac;
        if (decimals <= MaxPow10 && frac == Pow10Int[decimals]) { // carries into the integer part
            frac = 0;
            ++whole;
        }
    }
    return true;
}

// The same digits as FixedDigits by one multiplication in double, where that
// is certain: for a value below 2^53 (its fraction is then exact) with at
// most 15 decimals, the fraction times 10^decimals is below 10^15 < 2^52,
// where every half-integer is a double. The product is rounded once, and
// rounding never passes a double: a product above (below) n + 1/2 comes out
// at or above (below) it, so its nearest integer is the right one unless it
// came out exactly at n + 1/2. Only then (a tie, or a value beside one)
// false, and the exact way decides.
bool FixedDigitsByProduct(double a, int decimals, uint64_t& whole, uint64_t& frac)
{
    constexpr int MaxDecimals = 15;
    if (!(a >= 0.0 && a < 9007199254740992.0) || decimals < 0 || decimals > MaxDecimals)
        return false;
    // Signed conversions (one instruction each; unsigned ones take a branch
    // and several): the value is below 2^53 and the product below 10^15.
    const auto whole64 = static_cast<int64_t>(a);
    const double scaled = (a - static_cast<double>(whole64)) * Pow10Double[static_cast<size_t>(decimals)];
    // The nearest integer by adding 2^52: the sum's unit is one, so the
    // addition rounds to it, and the integer stands in the sum's low bits.
    // That is quicker to the digits than a conversion and a correction; the
    // tie test beside it is not on their way.
    constexpr double TwoTo52 = 4503599627370496.0;
    const double shifted = scaled + TwoTo52;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    if (std::fabs(scaled - (shifted - TwoTo52)) == 0.5)
        return false;
    whole = static_cast<uint64_t>(whole64);
    frac = bits & ((uint64_t{1} << 52) - 1);
    if (frac == Pow10Int[decimals]) { // carries into the integer part
        frac = 0;
        ++whole;
    }
    return true;
}

void PutPair(char* p, uint32_t pair)
{
    std::memcpy(p, DigitPairs + 2 * pair, 2);
}

// The eight digits of block (below 10^8) at p: its two halves of four
// digits side by side in one word, split into pairs and then into digits in
// every lane at once (x * 10486 >> 20 is x / 100 below 43699, x * 103 >> 10
// is x / 10 below 179).
void PutEight(char* p, uint32_t block)
{
    uint64_t x = (block / 10000) | (static_cast<uint64_t>(block % 10000) << 32);
    const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = ((x - hundreds * 100) << 16) | hundreds;
    const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = ((x - tens * 10) << 8) | tens;
    x |= 0x3030303030303030ULL;
    std::memcpy(p, &x, 8);
}

// The four digits of block (below 10^4) at p, the same way in 32 bits.
void PutFour(char* p, uint32_t block)
{
    const uint32_t hundreds = (block * 10486) >> 20;
    uint32_t x = ((block - hundreds * 100) << 16) | hundreds;
    const uint32_t tens = ((x * 103) >> 10) & 0x000F000FU;
    x = ((x - tens * 10) << 8) | tens;
    x |= 0x30303030U;
    std::memcpy(p, &x, 4);
}

} // namespace

// Blocks of eight digits, then four, then a pair and a digit: a frequency's
// eight integer digits are one block, a twelve-digit part a block and four.
// The value is below 10^count, so the highest block is the value itself and
// needs no division.
void PutDigits(char* p, uint64_t value, int count)
{
    while (count > 8) {
        count -= 8;
        const uint64_t high = value / 100000000;
        PutEight(p + count, static_cast<uint32_t>(value - high * 100000000));
        value = high;
    }
    auto rest = static_cast<uint32_t>(value);
    if (count == 8) {
        PutEight(p, rest);
        return;
    }
    if (count >= 4) {
        count -= 4;
        const uint32_t high = rest / 10000;
        PutFour(p + count, rest - high * 10000);
        rest = high;
    }
    if (count >= 2) {
        count -= 2;
        const uint32_t high = rest / 100;
        PutPair(p + count, rest - high * 100);
        rest = high;
    }
    if (count == 1)
        p[0] = static_cast<char>('0' + rest);
}

int DigitCount(uint64_t v)
{
    const int bits = 64 - __builtin_clzll(v | 1);
    const int below = (bits * 1233) >> 12; // bits * log10(2), rounded down
    const int count = below + (v >= Pow10Int[below] ? 1 : 0);
    return count > 0 ? count : 1;
}

namespace {

// The text of the digits FixedParts gave, as to_chars writes it: the sign,
// wholeDigits (DigitCount(whole)) integer digits, then sep and the decimals
// when there are any. Returns the end of the text.
char* PutFixedParts(char* p, bool negative, uint64_t whole, int wholeDigits, uint64_t frac, int decimals,
                    char sep)
{
    if (negative)
        *p++ = '-';
    PutDigits(p, whole, wholeDigits);
    p += wholeDigits;
    if (decimals > 0) {
        *p++ = sep;
        PutDigits(p, frac, decimals);
        p += decimals;
    }
    return p;
}

int BitLength(unsigned __int128 v)
{
    const auto high = static_cast<uint64_t>(v >> 64);
    if (high != 0)
        return 128 - __builtin_clzll(high);
    const auto low = static_cast<uint64_t>(v);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// Text of a value that has no digits: the forms the program has always shown.
const char* NonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value > 0 ? "INF" : "-INF";
}

size_t CopyText(char* buf, const char* text)
{
    size_t n = 0;
    while (text[n])
        buf[n] = text[n], ++n;
    return n;
}

size_t FixedText(char* buf, size_t size, double value, int decimals, char sep)
{
    if (!std::isfinite(value))
        return CopyText(buf, NonFiniteText(value));
    if (decimals < 0)
        decimals = 0;
    const size_t n = FixedChars(buf, size, value, decimals);
    if (sep != '.' && decimals > 0)
        buf[n - static_cast<size_t>(decimals) - 1] = sep;
    return n;
}

} // namespace

bool FixedParts(double value, int decimals, uint64_t& whole, uint64_t& frac)
{
    bool up;
    const double a = std::fabs(value);
    return std::isfinite(value) &&
           (FixedDigitsByProduct(a, decimals, whole, frac) || FixedDigits(a, decimals, whole, frac, up));
}

namespace {

// m * 2^e as ldexp gives it, without the library call where 2^e is a
// normal double: for a mantissa m of at most 54 bits the product is then
// exact (or overflows to infinity as ldexp does).
double TimesPowerOfTwo(double m, int e)
{
    if (e < -1022 || e > 1023)
        return std::ldexp(m, e);
    return m * PowerOfTwo(e);
}

} // namespace

bool DecimalValueWide(unsigned __int128 digits, int decimals, double& value)
{
    if (decimals < 0 || decimals > 21)
        return false;
    if (digits < (unsigned __int128){1} << 53 && decimals <= 19) {
        value =
            static_cast<double>(static_cast<int64_t>(digits)) / Pow10Double[static_cast<size_t>(decimals)];
        return true;
    }
    const int length = 128 - BitLength(digits);
    if (length < 40) // digits of 89 bits and more: from_chars reads them
        return false;
    // The quotient with the digits moved to the top of 128 bits has at least
    // 127 - 70 bits (10^21 < 2^70): enough for 53 bits and a rounding bit,
    // and the remainder tells whether anything lies beyond.
    unsigned __int128 divisor = Pow10Int[decimals < 19 ? decimals : 19];
    for (int d = 19; d < decimals; ++d)
        divisor *= 10;
    const int shift = length - 1;
    const unsigned __int128 scaled = digits << shift;
    const unsigned __int128 quotient = scaled / divisor;
    const bool inexact = scaled % divisor != 0;
    const int drop = BitLength(quotient) - 53;
    uint64_t mantissa = static_cast<uint64_t>(quotient >> drop);
    const unsigned __int128 rest = quotient & ((((unsigned __int128)1) << drop) - 1);
    const unsigned __int128 half = ((unsigned __int128)1) << (drop - 1);
    if (rest > half || (rest == half && (inexact || (mantissa & 1) != 0)))
        ++mantissa; // 2^53 after a carry is still exact in a double
    value = TimesPowerOfTwo(static_cast<double>(mantissa), drop - shift);
    return true;
}

bool DecimalPartsValue(uint64_t whole, uint64_t fraction, int decimals, double& value)
{
    if (decimals < 0 || decimals > MaxPow10)
        return false;
    const unsigned __int128 digits =
        static_cast<unsigned __int128>(whole) * Pow10Int[static_cast<size_t>(decimals)] + fraction;
    if (digits < (unsigned __int128){1} << 53)
        return DecimalValue(digits, decimals, value);
    constexpr uint64_t Exact = uint64_t{1} << 53;
    if (whole != 0 && whole < Exact && fraction < Exact) {
        // The fraction is rounded once (y) and the sum once more (s).
        // Rounding y never passes a point halfway between s and a
        // neighbour: those points are multiples of 2^(E - 53) for s below
        // 2^(E + 1), E >= 0, and below one they are doubles at y's
        // precision. So s is the nearest double to the value unless the sum
        // fell exactly on such a point, where the digits y lost decide;
        // Dekker's two-sum gives the sum's rounding error e exactly
        // (whole >= y) and tells. A power of two for s has a nearer point
        // below it; both cases go the exact way.
        const double w = static_cast<double>(static_cast<int64_t>(whole));
        const double y =
            static_cast<double>(static_cast<int64_t>(fraction)) / Pow10Double[static_cast<size_t>(decimals)];
        const double s = w + y;
        const double e = y - (s - w);
        // s >= 1, so half a unit of its last place, 2^(E - 53), is normal.
        const double power = PowerOfTwo(BinaryExponent(s));
        if (s != power && std::fabs(e) != power * 0x1p-53) {
            value = s;
            return true;
        }
    }
    return DecimalValueWide(digits, decimals, value);
}

size_t FixedChars(char* buf, size_t size, double value, int decimals)
{
    uint64_t whole, frac;
    // Room for a sign, 19 integer digits, the point and 19 decimals.
    if (size < 48 || !FixedParts(value, decimals, whole, frac))
        return static_cast<size_t>(
            std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals).ptr - buf);
    return static_cast<size_t>(
        PutFixedParts(buf, std::signbit(value), whole, DigitCount(whole), frac, decimals, '.') - buf);
}

size_t ScientificChars(char* buf, size_t size, double value, int precision)
{
    const double a = std::fabs(value);
    auto general = [&] {
        return static_cast<size_t>(
            std::to_chars(buf, buf + size, value, std::chars_format::scientific, precision).ptr - buf);
    };
    if (size < 32 || precision < 0 || precision > 17 || !(a >= 0.0))
        return general();
    if (a == 0.0) { // "0.0000000e+00", signed as the zero is
        char* p = buf;
        if (std::signbit(value))
            *p++ = '-';
        *p++ = '0';
        if (precision > 0) {
            *p++ = '.';
            std::memset(p, '0', static_cast<size_t>(precision));
            p += precision;
        }
        std::memcpy(p, "e+00", 4);
        return static_cast<size_t>(p + 4 - buf);
    }
    // The decimal exponent E with 10^E <= a < 10^(E+1): the logarithm's guess,
    // corrected by the truncated digits (the guess may be one off near a
    // power of ten).
    const uint64_t low = Pow10Int[precision];
    const uint64_t high = Pow10Int[precision + 1];
    int exponent = static_cast<int>(std::floor(std::log10(a)));
    uint64_t digits = 0;
    for (int attempt = 0;; ++attempt) {
        uint64_t whole, frac;
        bool up;
        const int decimals = precision - exponent;
        if (attempt == 3 || !FixedDigits(a, decimals, whole, frac, up))
            return general();
        if (whole != 0 && decimals > MaxPow10)
            return general();
        digits = whole == 0 ? frac : whole * Pow10Int[decimals] + frac;
        const uint64_t truncated = digits - (up ? 1 : 0);
        if (truncated < low)
            --exponent;
        else if (truncated >= high)
            ++exponent;
        else
            break;
    }
    if (digits == high) { // rounded up to the next power of ten
        digits = low;
        ++exponent;
    }
    char* p = buf;
    if (std::signbit(value))
        *p++ = '-';
    *p++ = static_cast<char>('0' + digits / low);
    if (precision > 0) {
        *p++ = '.';
        PutDigits(p, digits % low, precision);
        p += precision;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    const int width = e >= 100 ? 3 : 2;
    PutDigits(p, static_cast<uint64_t>(e), width);
    p += width;
    return static_cast<size_t>(p - buf);
}

void AppendFixed(std::string& out, double value, int decimals, int width, char sep)
{
    AppendFixedCut(out, value, decimals, width, static_cast<size_t>(-1), sep);
}

void AppendFixedCut(std::string& out, double value, int decimals, int width, size_t maxChars, char sep)
{
    // The usual text (digits the integer arithmetic gives, none of them cut
    // off) is written straight into out: the same characters FixedChars
    // writes, behind the padding.
    uint64_t whole, frac;
    if (decimals >= 0 && decimals <= MaxPow10 && FixedParts(value, decimals, whole, frac)) {
        const bool negative = std::signbit(value);
        const int digits = DigitCount(whole);
        const size_t n = (negative ? 1u : 0u) + static_cast<size_t>(digits) +
                         (decimals > 0 ? 1u + static_cast<size_t>(decimals) : 0u);
        const size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
        if (pad + n <= maxChars) {
            const size_t start = out.size();
            out.resize(start + pad + n);
            char* p = out.data() + start;
            std::memset(p, ' ', pad);
            PutFixedParts(p + pad, negative, whole, digits, frac, decimals, sep);
            return;
        }
    }
    // The text goes behind room for the padding, so that padding and text
    // reach out in one append.
    constexpr size_t Room = 64;
    char buf[Room + 420];
    if (decimals > 60)
        decimals = 60;
    const size_t n = FixedText(buf + Room, sizeof buf - Room, value, decimals, sep);
    const size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
    if (pad <= Room) {
        std::memset(buf + Room - pad, ' ', pad);
        out.append(buf + Room - pad, pad + n < maxChars ? pad + n : maxChars);
        return;
    }
    size_t take = pad < maxChars ? maxChars - pad : 0;
    out.append(pad < maxChars ? pad : maxChars, ' ');
    out.append(buf + Room, n < take ? n : take);
}

void AppendSignedExponent(std::string& out, double value, char sep)
{
    char buf[40];
    size_t n;
    if (!std::isfinite(value)) {
        n = CopyText(buf, NonFiniteText(value));
    } else {
        n = ScientificChars(buf, sizeof buf, value, 7);
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == 'e')
                buf[i] = 'E';
            else if (buf[i] == '.')
                buf[i] = sep;
        }
    }
    const size_t start = out.size();
    if (buf[0] != '-')
        out.push_back('+');
    out.append(buf, n);
    if (out.size() - start > 20)
        out.resize(start + 20);
}

void AppendHex4(std::string& out, unsigned value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(value >> 12) & 0xF], digits[(value >> 8) & 0xF], digits[(value >> 4) & 0xF],
                          digits[value & 0xF]};
    out.append(text, 4);
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}
