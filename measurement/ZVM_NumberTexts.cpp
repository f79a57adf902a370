#include "measurement/ZVM_NumberTexts.h"

#include <charconv>
#include <cmath>

namespace {

// Text of a value that has no digits: the forms the program has always shown.
const char* NonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value > 0 ? "INF" : "-INF";
}

size_t FixedText(char* buf, size_t size, double value, int decimals, char sep)
{
    if (!std::isfinite(value)) {
        const char* t = NonFiniteText(value);
        size_t n = 0;
        while (t[n])
            buf[n] = t[n], ++n;
        return n;
    }
    if (decimals < 0)
        decimals = 0;
    char* end = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals).ptr;
    const size_t n = static_cast<size_t>(end - buf);
    if (sep != '.')
        for (size_t i = 0; i < n; ++i)
            if (buf[i] == '.') {
                buf[i] = sep;
                break;
            }
    return n;
}

} // namespace

void AppendFixed(std::string& out, double value, int decimals, int width, char sep)
{
    AppendFixedCut(out, value, decimals, width, static_cast<size_t>(-1), sep);
}

void AppendFixedCut(std::string& out, double value, int decimals, int width, size_t maxChars, char sep)
{
    char buf[420];
    if (decimals > 60)
        decimals = 60;
    const size_t n = FixedText(buf, sizeof buf, value, decimals, sep);
    const size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
    size_t take = pad < maxChars ? maxChars - pad : 0;
    out.append(pad < maxChars ? pad : maxChars, ' ');
    out.append(buf, n < take ? n : take);
}

void AppendSignedExponent(std::string& out, double value, char sep)
{
    char buf[40];
    size_t n;
    if (!std::isfinite(value)) {
        const char* t = NonFiniteText(value);
        n = 0;
        while (t[n])
            buf[n] = t[n], ++n;
    } else {
        n = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 7).ptr - buf);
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
