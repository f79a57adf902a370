/*
 * Parses fixed-layout measurement log lines. HasLogStamp checks the shape of the 18-character
 * stamp. ParseLogRecord range-checks the stamp, turns it into milliseconds and finds the
 * fixed-width value columns from the decimal separators that follow the stamp. ReadLogColumn then
 * reads one column as separate integer and fractional parts through ReadSplitNumber, using the
 * FirstColumn and Columns that ParseLogRecord stored, so the parse must come first and both calls
 * must get the same width.
 */
#include "analysis/LogRecordLine.h"

#include <charconv>

namespace {

// The stamp takes 17 characters, "YYMMDD HHNNSS,ZZZ", plus one trailing blank, so the blanks sit
// at indices 6 and 17 and the separator at 13.
constexpr size_t StampWidth = 18;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsSeparator(char c)
{
    return c == '.' || c == ',';
}

// No bounds or digit check is made here, so callers run HasLogStamp first; for example "07" gives
// 7.
int Digits2(std::string_view s, size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Days from 2000-01-01 of a proleptic Gregorian date (the usual era count).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its counted year; the era division floors for negative years.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A check with 2000-01-01: y=1999, era=4, yoe=399, doy=306, doe=146037, and
    // 584388+146037-719468-10957 = 0.
    return era * 146097 + doe - 719468 - 10957;
}

// Every entry is an exact double; ReadSplitNumber indexes at most 19.
constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

int LogColumnWidth(TLogKind kind)
{
    return kind == TLogKind::Frequency ? 22 : 26;
}

std::optional<TLogKind> LogKindFromName(std::string_view path)
{
    auto endsWith = [&](std::string_view tail) {
        return path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
    };
    if (endsWith("_Phase.txt"))
        return TLogKind::Phase;
    if (endsWith("_Frequ.txt"))
        return TLogKind::Frequency;
    if (endsWith("_PhDff.txt"))
        return TLogKind::PhaseDifference;
    return std::nullopt;
}

std::string_view LogKindName(TLogKind kind)
{
    switch (kind) {
    case TLogKind::Phase:
        return "phase";
    case TLogKind::Frequency:
        return "frequency";
    case TLogKind::PhaseDifference:
        return "phase-difference";
    }
    // Reached only for a value outside the three enumerators.
    return "phase";
}

bool HasLogStamp(std::string_view line)
{
    if (line.size() < StampWidth)
        return false;
    // Only the shape is checked here; the ranges of month, hour and the other fields are checked
    // by ParseLogRecord.
    for (size_t i = 0; i < StampWidth; ++i) {
        const char c = line[i];
        switch (i) {
        case 6:
        case 17:
            if (c != ' ')
                return false;
            break;
        case 13:
            if (!IsSeparator(c))
                return false;
            break;
        default:
            if (!IsDigit(c))
                return false;
        }
    }
    return true;
}

int64_t LogStampMs(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = DaysFromCivil(year, month, day);
    // For example, 2000-01-01 12:00:05 gives days 0 and (12*60)*60000 + 5000 = 43205000 ms.
    return ((days * 24 + hour) * 60 + minute) * 60000 + int64_t{second} * 1000;
}

std::string ParseLogRecord(std::string_view line, int width, TLogRecordLine& out)
{
    if (!HasLogStamp(line))
        return "no time stamp YYMMDD HHNNSS,ZZZ at the start";
    const int month = Digits2(line, 2), day = Digits2(line, 4);
    const int hour = Digits2(line, 7), minute = Digits2(line, 9), second = Digits2(line, 11);
    const int ms = (line[14] - '0') * 100 + Digits2(line, 15);
    // Second 60 is accepted; day 31 is not checked against the month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return "the time stamp is no valid date and time";
    out.StampMs = LogStampMs(2000 + Digits2(line, 0), month, day, hour, minute, second) + ms;

    // The columns: each holds the line's only separators, at the same place.
    const std::string_view rest = line.substr(StampWidth);
    const auto w = static_cast<size_t>(width);
    size_t last = std::string_view::npos;
    // The last separator fixes the decimals, which are the characters after it; all columns share
    // that count.
    for (size_t i = rest.size(); i-- > 0;)
        if (IsSeparator(rest[i])) {
            last = i;
            break;
        }
    if (last == std::string_view::npos)
        return "no value columns";
    const size_t decimals = rest.size() - 1 - last;
    // A column needs at least one integer character besides the separator and decimals.
    if (decimals + 2 > w)
        return "the last column is not " + std::to_string(width) + " characters wide";
    const size_t offset = w - 1 - decimals; // separator within a column
    size_t columns = 0;
    size_t start = rest.size();
    // This walks back one column at a time while the separator sits at the same offset. With width
    // 26, 12 decimals and a remainder of 70 characters, the offset is 13: index 57 and then 31 are
    // checked, 2 columns are found and FirstColumn becomes 36.
    while (start >= w && IsSeparator(rest[start - w + offset])) {
        start -= w;
        ++columns;
    }
    // A separator left before the columns means the columns are not spaced at this width.
    for (size_t i = 0; i < start; ++i)
        if (IsSeparator(rest[i]))
            return "the value columns are not " + std::to_string(width) + " characters wide";
    out.FirstColumn = StampWidth + start;
    // The marker is the first character after the stamp, before the
    // digital-input text (a column never starts with a letter).
    out.ReCenter = start > 0 && rest[0] == ReCenterMarkerChar;
    out.Columns = static_cast<int>(columns);
    out.Decimals = static_cast<int>(decimals);
    return {};
}

bool ReadSplitNumber(std::string_view text, TSplitValue& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t intStart = i;
    uint64_t whole = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // At most 18 integer digits are read, so whole stays below 1e18 and fits int64.
        if (i - intStart >= 18)
            return false; // beyond the 64-bit integer part
        whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
        ++i;
    }
    // At least one integer digit and a separator are required.
    if (i == intStart || i >= text.size() || !IsSeparator(text[i]))
        return false;
    ++i;
    const size_t fracStart = i;
    uint64_t digits = 0;
    size_t used = 0;
    // Extra digits must still be digits but are dropped; 19 digits stay below 2^64.
    while (i < text.size() && IsDigit(text[i])) {
        // Nineteen digits are 1e-19 of a period; further ones are below any resolution.
        if (used < 19) {
            digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
            ++used;
        }
        ++i;
    }
    // Anything after the digits, trailing blanks included, rejects the text.
    if (i != text.size())
        return false;
    double frac = used == 0 ? 0.0 : static_cast<double>(digits) / Pow10[used];
    if (i == fracStart)
        frac = 0.0;
    // Both parts carry the sign: "-3.25" gives Int -3 and Frac -0.25.
    value.Int = negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
    value.Frac = negative ? -frac : frac;
    return true;
}

bool ReadLogColumn(std::string_view line, const TLogRecordLine& record, int index, int width,
                   TSplitValue& value)
{
    if (index < 0 || index >= record.Columns)
        return false;
    // This offset is only valid when width matches the width given to ParseLogRecord.
    const size_t at = record.FirstColumn + static_cast<size_t>(index) * static_cast<size_t>(width);
    return ReadSplitNumber(line.substr(at, static_cast<size_t>(width)), value);
}
