#pragma once
// One line of the program's measurement log files: an 18-character local time
// stamp "YYMMDD HHNNSS,ZZZ ", the marker and digital-input text, then one
// fixed-width column per channel (26 characters for phase and phase
// difference, 22 for frequency, whose last column is the linear combination).
// The values carry the report's decimal separator, "." or ",", which is the
// only one in the part after the stamp; the columns are found from the end of
// the line by those separators.

#include "measurement/SplitValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TLogKind { Phase, Frequency, PhaseDifference };

/// Column width of a log of that kind.
int LogColumnWidth(TLogKind kind);
/// Kind from the program's file name suffix (_Phase.txt, _Frequ.txt, _PhDff.txt, as it writes them).
std::optional<TLogKind> LogKindFromName(std::string_view path);
/// "phase", "frequency", "phase-difference".
std::string_view LogKindName(TLogKind kind);

struct TLogRecordLine {
    /// Local time of the stamp in milliseconds on a plain calendar count
    /// (days since 2000-01-01), without a time zone.
    int64_t StampMs = 0;
    /// Offset of the first column in the line and the number of columns.
    size_t FirstColumn = 0;
    int Columns = 0;
    /// Decimals of the columns (all columns of a record have the same).
    int Decimals = 0;
    /// The record's marker is the re-center mark: the program restarted its
    /// phase differences from zero with this record.
    bool ReCenter = false;
};

/// The marker the program writes on the record that applies a re-center.
inline constexpr char ReCenterMarkerChar = 'R';

/// A stamp as TLogRecordLine::StampMs from its parts (Year 2000 .. 2099).
int64_t LogStampMs(int year, int month, int day, int hour, int minute, int second);

/// True when the line starts with the program's time stamp.
bool HasLogStamp(std::string_view line);

/// Parses a record of a log whose columns are Width wide. Returns the reason
/// when the line is no such record, an empty text when it is.
std::string ParseLogRecord(std::string_view line, int width, TLogRecordLine& out);

/// Reads column Index (0-based) of a parsed record as whole and fractional
/// part: sign, digits, separator, digits, with leading blanks. False when the
/// column is not such a number.
bool ReadLogColumn(std::string_view line, const TLogRecordLine& record, int index, int width,
                   TSplitValue& value);

/// Reads a number of that form from a whole text (leading blanks allowed).
bool ReadSplitNumber(std::string_view text, TSplitValue& value);
