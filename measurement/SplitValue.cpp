#include "measurement/SplitValue.h"

#include "measurement/ZVM_NumberTexts.h"

#include <charconv>
#include <cmath>
#include <cstring>

double AsDoubleExtended(const TSplitValue& A)
{
    return static_cast<double>(static_cast<long double>(A.Int) + static_cast<long double>(A.Frac));
}

TSplitValue NormalizeWhole(const TSplitValue& A)
{
    const double t = std::trunc(A.Frac);
    if (!std::isfinite(t) || std::fabs(t) > 9.0e18)
        return A; // nothing sensible to move into the integer part
    const auto ti = static_cast<int64_t>(t);
    // The sign of Int + Frac without adding them in floating point: Int + t
    // is a whole number (taken in 128 bits, it cannot overflow) and the rest
    // Frac - t is below one period with the sign of Frac.
    const __int128 whole = static_cast<__int128>(A.Int) + ti;
    const bool negative = whole < 0 || (whole == 0 && A.Frac - t < 0);
    if (negative && A.Frac > 0)
        return {A.Int + ti + 1, A.Frac - (t + 1)};
    if (negative)
        return {A.Int + ti, A.Frac - t};
    if (A.Frac < 0 && A.Frac != t)
        return {A.Int + ti - 1, A.Frac - (t - 1)};
    return {A.Int + ti, A.Frac - t};
}

TSplitValue WrapOutside(TSplitValue N, int64_t modulus)
{
    // Floor division keeps the step the same on both sides of zero. Integer
    // parts near the ends of the range take 128 bits so that nothing can
    // overflow on the way; the others (every real phase) need not pay for it.
    const int64_t half = modulus / 2;
    if (N.Int > INT64_MIN + half && N.Int < INT64_MAX - half) {
        int64_t rest = (N.Int + half) % modulus;
        if (rest < 0)
            rest += modulus;
        N.Int = rest - half;
    } else {
        __int128 rest = (static_cast<__int128>(N.Int) + half) % modulus;
        if (rest < 0)
            rest += modulus;
        N.Int = static_cast<int64_t>(rest - half);
    }
    // The fraction may now point the other way than the whole value.
    return Normalize(N);
}

namespace {

[[noreturn]] void NotAValue(std::string_view S)
{
    throw EConvertError("'" + std::string(S) + "' is not a valid floating point value");
}

} // namespace

TSplitValue SplitValue(std::string_view S, char decimalSeparator, int& decimals)
{
    // The counter's own layout, a sign, 12 digits, the separator and 12
    // digits, read without searching or trimming; anything else the general
    // way below, which gives the same value for this layout.
    constexpr size_t FieldDigits = 12;
    if (S.size() == 2 * FieldDigits + 2 && S[FieldDigits + 1] == decimalSeparator &&
        (S[0] == '+' || S[0] == '-')) {
        uint64_t whole = 0, digits = 0;
        double frac = 0.0;
        if (ReadDigits(S.substr(1, FieldDigits), whole) && ReadDigits(S.substr(FieldDigits + 2), digits) &&
            DecimalValue(digits, FieldDigits, frac)) {
            decimals = FieldDigits;
            const bool negative = S[0] == '-';
            return {negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole),
                    negative ? -frac : frac};
        }
    }
    const size_t sep = S.find(decimalSeparator);
    if (sep == std::string_view::npos)
        NotAValue(S);
    decimals = static_cast<int>(S.size() - sep - 1);

    // Integer part: leading blanks and a sign are allowed.
    std::string_view head = S.substr(0, sep);
    while (!head.empty() && head.front() == ' ')
        head.remove_prefix(1);
    bool negative = false;
    if (!head.empty() && (head.front() == '+' || head.front() == '-')) {
        negative = head.front() == '-';
        head.remove_prefix(1);
    }
    if (head.empty())
        NotAValue(S);
    uint64_t magnitude = 0;
    if (head.size() <= 18) { // cannot overflow
        if (!ReadDigits(head, magnitude))
            NotAValue(S);
    } else {
        auto [p, ec] = std::from_chars(head.data(), head.data() + head.size(), magnitude);
        if (ec != std::errc() || p != head.data() + head.size())
            NotAValue(S);
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1u : 0u))
        NotAValue(S);
    TSplitValue V;
    V.Int = negative ? static_cast<int64_t>(0u - magnitude) : static_cast<int64_t>(magnitude);

    // Fraction: the digits after the separator as 0.ddd, trailing blanks allowed.
    std::string_view tail = S.substr(sep + 1);
    while (!tail.empty() && tail.back() == ' ')
        tail.remove_suffix(1);
    double frac = 0.0;
    uint64_t digits = 0;
    // DecimalValue gives the double from_chars gives for "0.ddd".
    const bool read = ReadDigits(tail, digits) && DecimalValue(digits, static_cast<int>(tail.size()), frac);
    if (!read && !tail.empty()) {
        char buf[64];
        if (tail.size() > sizeof buf - 2)
            NotAValue(S);
        buf[0] = '0';
        buf[1] = '.';
        for (size_t i = 0; i < tail.size(); ++i) {
            if (tail[i] < '0' || tail[i] > '9')
                NotAValue(S);
            buf[i + 2] = tail[i];
        }
        auto [q, ec2] = std::from_chars(buf, buf + tail.size() + 2, frac);
        if (ec2 != std::errc())
            NotAValue(S);
    }
    V.Frac = negative ? -frac : frac;
    return V;
}

void FormatSplitTo(std::string& out, const TSplitValue& V, int D, char decimalSeparator)
{
    if (D < 0)
        D = 0;
    if (D > 48)
        D = 48;
    TSplitValue N = Normalize(V);
    uint64_t whole, frac;
    if (D >= 1 && D <= 19 && std::fabs(N.Frac) < 1.0 && FixedParts(N.Frac, D, whole, frac)) {
        // The usual case, written straight into out (which keeps its
        // length from value to value, so nothing moves but the digits).
        // A fraction that rounds to a whole period belongs to the integer
        // part: 0.99999999 with 7 decimals is one period more, not ".0000000".
        const bool negative = std::signbit(N.Frac);
        if (whole != 0) {
            N.Int += negative ? -1 : 1;
            N.Frac = negative ? -0.0 : 0.0;
        }
        constexpr size_t Width = 25;
        const bool negativeInt = N.Int < 0;
        const uint64_t magnitude =
            negativeInt ? 0 - static_cast<uint64_t>(N.Int) : static_cast<uint64_t>(N.Int);
        const int digits = DigitCount(magnitude);
        const size_t ilen = (negativeInt ? 1u : 0u) + static_cast<size_t>(digits);
        const size_t width = Width - static_cast<size_t>(D);
        const size_t pad = ilen < width ? width - ilen : 0;
        out.resize(pad + ilen + 1 + static_cast<size_t>(D));
        char* p = out.data();
        std::memset(p, ' ', pad);
        p += pad;
        if (negativeInt)
            *p++ = '-';
        PutDigits(p, magnitude, digits);
        p += digits;
        *p++ = decimalSeparator;
        PutDigits(p, frac, D);
        if (N.Int == 0 && N.Frac < 0 && D <= 23) // the sign the integer part cannot carry
            out[static_cast<size_t>(23 - D)] = '-';
        return;
    }
    char fbuf[400];
    char* fend = fbuf;
    if (std::isfinite(N.Frac)) {
        fend = fbuf + FixedChars(fbuf, sizeof fbuf, N.Frac, D);
        // A fraction that rounds to a whole period belongs to the integer
        // part: 0.99999999 with 7 decimals is one period more, not ".0000000".
        const bool neg = fbuf[0] == '-';
        if (fbuf[neg ? 1 : 0] == '1') {
            N.Int += neg ? -1 : 1;
            N.Frac = neg ? -0.0 : 0.0;
            fbuf[neg ? 1 : 0] = '0';
        }
    } else {
        fend = std::to_chars(fbuf, fbuf + sizeof fbuf, N.Frac).ptr;
    }
    // The part from the separator on (the whole text when there is none).
    const char* fstart = fbuf;
    for (const char* c = fbuf; c != fend; ++c)
        if (*c == '.') {
            fstart = c;
            break;
        }
    size_t flen = static_cast<size_t>(fend - fstart);
    if (flen > 50)
        flen = 50;

    char ibuf[32];
    char* iend = std::to_chars(ibuf, ibuf + sizeof ibuf, N.Int).ptr;
    const size_t ilen = static_cast<size_t>(iend - ibuf);
    const size_t width = static_cast<size_t>(25 - D > 0 ? 25 - D : 0);
    const size_t pad = ilen < width ? width - ilen : 0;

    out.clear();
    out.append(pad, ' ');
    out.append(ibuf, ilen);
    const size_t fpos = out.size();
    out.append(fstart, flen);
    if (fstart[0] == '.')
        out[fpos] = decimalSeparator;
    if (N.Int == 0 && N.Frac < 0) {
        const int pos = 24 - D; // 1-based position of the sign
        if (pos >= 1 && static_cast<size_t>(pos) <= out.size())
            out[static_cast<size_t>(pos - 1)] = '-';
    }
}

std::string FormatSplit(const TSplitValue& V, int D, char decimalSeparator)
{
    std::string out;
    FormatSplitTo(out, V, D, decimalSeparator);
    return out;
}
