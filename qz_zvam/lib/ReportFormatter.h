#pragma once
// The text forms of the counter's reports: header words, the 27-character
// value records of the measurement reports, raw-data items and digital-input
// records. Everything appends to a reused string, so a report costs no
// allocation once the buffer has grown.

#include <cstdint>
#include <string>

namespace qzsim {

/// Characters of a value after its record separator.
inline constexpr int ValueWidth = 26;

/// Four upper-case hexadecimal digits.
void AppendHex4(std::string& out, unsigned word);
/// Eight upper-case hexadecimal digits.
void AppendHex8(std::string& out, uint32_t word);

/// A phase or phase difference in periods, value = whole + frac (frac may be
/// any finite double): sign, 12 integer digits (taken modulo 10^12), the
/// separator and 12 decimals; 26 characters, e.g. "+000000123456.789012345678".
void AppendPeriods(std::string& out, int64_t whole, double frac, char sep);

/// A frequency in kHz, value = wholeKHz + fracKHz: sign, 8 integer digits, the
/// separator and 16 decimals; 26 characters, e.g. "+00010000.0000001234567890".
void AppendKiloHertz(std::string& out, int64_t wholeKHz, double fracKHz, char sep);

/// A raw-data item: T3, T2 and T1 as four hexadecimal digits each, separated
/// by blanks; 14 characters.
void AppendRawItem(std::string& out, unsigned t3, unsigned t2, unsigned t1);

/// Replaces the decimal separator of a measurement report's values by sep;
/// other reports are left as they are.
void SetReportSeparator(std::string& report, char sep);

/// Header word of a report, or -1 when its first four characters are not
/// hexadecimal digits.
int ReportCode(const std::string& report);

} // namespace qzsim
