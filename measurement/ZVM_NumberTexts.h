#pragma once
// printf-style number texts of the text table, written straight into reused
// strings (no streams, no temporary strings). The digits are those of
// std::to_chars (correctly rounded, ties to even on the exact binary value);
// the values the table shows are worked out in integer arithmetic, which
// costs a third of to_chars' general algorithm.

#include <cstddef>
#include <string>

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

/// The text std::to_chars(value, std::chars_format::fixed, decimals) writes
/// for a finite value ('.' as separator), into buf of at least size
/// characters; returns its length. decimals 0..60; a buffer of 420
/// characters holds every such text.
size_t FixedChars(char* buf, size_t size, double value, int decimals);
/// The text std::to_chars(value, std::chars_format::scientific, precision)
/// writes for a finite value, as FixedChars; precision 0..17, a buffer of 32
/// characters holds every such text.
size_t ScientificChars(char* buf, size_t size, double value, int precision);
