#pragma once
// printf-style number texts of the text table, written with std::to_chars
// straight into reused strings (no streams, no temporary strings).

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
