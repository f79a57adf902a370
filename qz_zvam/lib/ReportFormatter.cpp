#include "ReportFormatter.h"

#include <cmath>
#include <cstring>

namespace qzsim {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// The eight digits of block (below 10^8) at `at`: its two halves of four
/// digits side by side in one word, split into pairs and then into digits in
/// every lane at once (x * 10486 >> 20 is x / 100 below 43699, x * 103 >> 10
/// is x / 10 below 179). The program's number texts have the same writer;
/// the library stands alone and shares no code with them.
void PutEight(char* at, uint32_t block)
{
    uint64_t x = (block / 10000) | (static_cast<uint64_t>(block % 10000) << 32);
    const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = ((x - hundreds * 100) << 16) | hundreds;
    const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = ((x - tens * 10) << 8) | tens;
    x |= 0x3030303030303030ULL;
    std::memcpy(at, &x, 8);
}

/// Writes value as exactly width decimal digits (the value must fit): eight
/// at a time, then two at a time. A report has 24 values of 24 digits each.
void PutDigits(char* at, uint64_t value, int width)
{
    int i = width;
    while (i >= 8) {
        i -= 8;
        PutEight(at + i, static_cast<uint32_t>(value % 100000000));
        value /= 100000000;
    }
    while (i >= 2) {
        i -= 2;
        std::memcpy(at + i, DigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (i == 1)
        at[0] = static_cast<char>('0' + value % 10);
}

constexpr uint64_t Pow10(int n)
{
    uint64_t v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

/// Sign, intWidth digits, sep, fracWidth decimals of whole + frac.
template <int IntWidth, int FracWidth>
void AppendFixed(std::string& out, int64_t whole, double frac, char sep)
{
    static_assert(1 + IntWidth + 1 + FracWidth == ValueWidth);
    constexpr uint64_t IntMod = Pow10(IntWidth);
    constexpr double FracScale = static_cast<double>(Pow10(FracWidth));
    if (!std::isfinite(frac))
        frac = 0.0;
    // Bring frac into [0, 1) so that whole carries the integer part.
    const double fl = std::floor(frac);
    whole += static_cast<int64_t>(fl);
    frac -= fl;
    bool negative = whole < 0;
    uint64_t intPart = 0;
    double fracPart = frac;
    if (negative) {
        // -(whole + frac) = (-whole - 1) + (1 - frac)
        intPart = static_cast<uint64_t>(-(whole + 1));
        fracPart = 1.0 - frac;
    } else {
        intPart = static_cast<uint64_t>(whole);
    }
    // Rounded half away from zero, as llround does, without its call: the
    // product is not negative, and its part below one is exact.
    const double scaled = fracPart * FracScale;
    auto fracDigits = static_cast<uint64_t>(static_cast<int64_t>(scaled));
    if (scaled - static_cast<double>(fracDigits) >= 0.5)
        ++fracDigits;
    if (fracDigits >= Pow10(FracWidth)) {
        fracDigits -= Pow10(FracWidth);
        ++intPart;
    }
    if (negative && intPart == 0 && fracDigits == 0)
        negative = false;
    char buf[ValueWidth];
    buf[0] = negative ? '-' : '+';
    PutDigits(buf + 1, intPart % IntMod, IntWidth);
    buf[1 + IntWidth] = sep;
    PutDigits(buf + 2 + IntWidth, fracDigits, FracWidth);
    out.append(buf, ValueWidth);
}

} // namespace

void AppendHex4(std::string& out, unsigned word)
{
    const char buf[4] = {HexDigits[(word >> 12) & 15], HexDigits[(word >> 8) & 15],
                         HexDigits[(word >> 4) & 15], HexDigits[word & 15]};
    out.append(buf, 4);
}

void AppendHex8(std::string& out, uint32_t word)
{
    AppendHex4(out, word >> 16);
    AppendHex4(out, word & 0xFFFF);
}

void AppendPeriods(std::string& out, int64_t whole, double frac, char sep)
{
    AppendFixed<12, 12>(out, whole, frac, sep);
}

void AppendKiloHertz(std::string& out, int64_t wholeKHz, double fracKHz, char sep)
{
    AppendFixed<8, 16>(out, wholeKHz, fracKHz, sep);
}

void AppendRawItem(std::string& out, unsigned t3, unsigned t2, unsigned t1)
{
    AppendHex4(out, t3);
    out.push_back(' ');
    AppendHex4(out, t2);
    out.push_back(' ');
    AppendHex4(out, t1);
}

int ReportCode(const std::string& report)
{
    if (report.size() < 4)
        return -1;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = report[static_cast<size_t>(i)];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            return -1;
        code = code * 16 + v;
    }
    return code;
}

void SetReportSeparator(std::string& report, char sep)
{
    const int code = ReportCode(report);
    if (code < 0 || (code & 0x7FFF) >= 0x6000)
        return;
    for (size_t i = 4; i < report.size(); ++i)
        if (report[i] == '.' || report[i] == ',')
            report[i] = sep;
}

} // namespace qzsim
