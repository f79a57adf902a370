#pragma once
// printf-style number texts of the text table, written straight into reused
// strings (no streams, no temporary strings), and the decimal values of the
// reports read back. The digits are those of std::to_chars (correctly
// rounded, ties to even on the exact binary value) and the values those of
// std::from_chars; the values the program meets are worked out in integer
// arithmetic, which costs a fraction of the general algorithms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

/// Fixed-point text of value with the given decimals, right-aligned in at
/// least width characters ("%*.*f"), sep as the decimal separator.
void AppendFixed(std::string& out, double value, int decimals, int width, char sep);
/// As AppendFixed, but only the first maxChars characters of the text.
void AppendFixedCut(std::string& out, double value, int decimals, int width, size_t maxChars, char sep);
/// Scientific text with 8 significant digits and a signed exponent of at
/// least 2 digits ("1.2345678E-07"), "+" in front unless negative, at most
/// 20 characters.
void AppendSignedExponent(std::string& out, double value, char sep);
/// Four upper-case hex digits.
void AppendHex4(std::string& out, unsigned value);
/// Decimal text of an integer.
void AppendInt(std::string& out, long long value);

/// Powers of ten, 10^0 .. 10^19 (the largest in 64 bits).
inline constexpr auto Pow10Int = [] {
    std::array<uint64_t, 20> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();
/// 2^e for e in -1022 .. 1023 (a normal double), built from its bits: no
/// library call where every report needs one.
inline double PowerOfTwo(int e)
{
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}
/// The exponent E of a finite double d != 0 with 2^E <= |d| < 2^(E+1), for a
/// normal d.
inline int BinaryExponent(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF) - 1023;
}
/// Powers of ten as doubles, 10^0 .. 10^19 (exact: 5^19 < 2^53).
inline constexpr double Pow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

/// The number the decimal digits of text give (at most 19 of them, none
/// at all gives 0); false when text holds anything but digits or more than
/// 19 of them. Inline: a report's values are read with it, and a field of
/// known length then takes no loop.
inline bool ReadDigits(std::string_view text, uint64_t& value)
{
    if (text.size() > 19)
        return false;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t v = 0;
    // Eight digits at a time in one word (the first character in the lowest
    // byte): every byte must lie in '0'..'9', then pairs, fours and eights
    // are put together by multiplication.
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        if (((x + 0x4646464646464646) | (x - 0x3030303030303030)) & 0x8080808080808080)
            return false;
        x -= 0x3030303030303030;
        x = x * 10 + (x >> 8);
        x = ((x & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
             ((x >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
            32;
        v = v * 100000000 + (x & 0xFFFFFFFF);
    }
    if (n >= 4) { // four more the same way, in 32 bits
        uint32_t x;
        std::memcpy(&x, p, 4);
        if (((x + 0x46464646) | (x - 0x30303030)) & 0x80808080)
            return false;
        x -= 0x30303030;
        x = x * 10 + (x >> 8);
        v = v * 10000 + (x & 0xFF) * 100 + ((x >> 16) & 0xFF);
        p += 4;
        n -= 4;
    }
    for (; n > 0; ++p, --n) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

/// DecimalValue beyond its usual case.
bool DecimalValueWide(unsigned __int128 digits, int decimals, double& value);
/// The double nearest to whole + fraction / 10^decimals (ties to even), as
/// DecimalValue gives it for the digits of both; fraction below
/// 10^decimals, decimals 0..19. A report's kHz value has more digits than a
/// double holds, and is taken here without 128-bit division.
bool DecimalPartsValue(uint64_t whole, uint64_t fraction, int decimals, double& value);
/// The double nearest to digits / 10^decimals (ties to even), as
/// std::from_chars gives it for the same decimal text; false when the
/// arguments are beyond what the integer arithmetic here takes (more than
/// 21 decimals, or digits too large to scale in 128 bits).
inline bool DecimalValue(unsigned __int128 digits, int decimals, double& value)
{
    if (digits < (unsigned __int128){1} << 53 && decimals >= 0 && decimals <= 19) {
        // Both are exact doubles and the quotient is rounded once. Signed:
        // one instruction, where an unsigned conversion takes several.
        value = static_cast<double>(static_cast<int64_t>(digits)) / Pow10Double[decimals];
        return true;
    }
    return DecimalValueWide(digits, decimals, value);
}

/// The text std::to_chars(value, std::chars_format::fixed, decimals) writes
/// for a finite value ('.' as separator), into buf of at least size
/// characters; returns its length. decimals 0..60; a buffer of 420
/// characters holds every such text.
size_t FixedChars(char* buf, size_t size, double value, int decimals);
/// The digits of |value| rounded to decimals places as FixedChars writes
/// them: the integer part and the fraction as an integer below
/// 10^decimals. False when they are beyond the integer arithmetic here
/// (FixedChars then writes the text).
bool FixedParts(double value, int decimals, uint64_t& whole, uint64_t& frac);
/// Writes value's count decimal digits, leading zeros included, at p; value
/// is below 10^count.
void PutDigits(char* p, uint64_t value, int count);
/// How many decimal digits v has (one for 0).
int DigitCount(uint64_t v);
/// The text std::to_chars(value, std::chars_format::scientific, precision)
/// writes for a finite value, as FixedChars; precision 0..17, a buffer of 32
/// characters holds every such text.
size_t ScientificChars(char* buf, size_t size, double value, int precision);
