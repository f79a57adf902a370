#pragma once
// printf-style number texts of the text table, written straight into reused
// strings (no streams, no temporary strings), and the decimal values of the
// reports read back. The digits are those of std::to_chars (correctly
// rounded, ties to even on the exact binary value) and the values those of
// std::from_chars; the values the program meets are worked out in integer
// arithmetic, which costs a fraction of the general algorithms.

#include <cstddef>
#include <cstdint>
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

/// The number the decimal digits of text give (at most 19 of them, none
/// at all gives 0); false when text holds anything but digits or more than
/// 19 of them.
bool ReadDigits(std::string_view text, uint64_t& value);
/// The double nearest to digits / 10^decimals (ties to even), as
/// std::from_chars gives it for the same decimal text; false when the
/// arguments are beyond what the integer arithmetic here takes (more than
/// 21 decimals, or digits too large to scale in 128 bits).
bool DecimalValue(unsigned __int128 digits, int decimals, double& value);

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
/// Writes value's count lowest decimal digits, leading zeros included, at p.
void PutDigits(char* p, uint64_t value, int count);
/// How many decimal digits v has (one for 0).
int DigitCount(uint64_t v);
/// The text std::to_chars(value, std::chars_format::scientific, precision)
/// writes for a finite value, as FixedChars; precision 0..17, a buffer of 32
/// characters holds every such text.
size_t ScientificChars(char* buf, size_t size, double value, int precision);
