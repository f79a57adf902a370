#pragma once
// The pieces of a plain column file's line that both plain readers take
// apart the same way: blanks, column separators and one number.

#include <charconv>
#include <cmath>
#include <system_error>

namespace columntext {

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// Blanks, a comma or a semicolon stand between columns.
inline bool IsColumnSeparator(char c)
{
    return IsBlank(c) || c == ',' || c == ';';
}

/// One number at p: an optional "+", then what from_chars takes ("nan" too).
/// Returns the end of it, or nullptr when there is none, it is infinite, or
/// something other than a separator, a comment or the line's end follows.
inline const char* ReadNumber(const char* p, const char* end, double& value)
{
    if (p != end && *p == '+')
        ++p;
    const auto [q, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || std::isinf(value))
        return nullptr;
    if (q != end && !IsColumnSeparator(*q) && *q != '#' && *q != '\n' && *q != '\r')
        return nullptr;
    return q;
}

} // namespace columntext
