#include "device/QZ_ConnectionChecks.h"

#include <cstdint>

#include "base/CommonTypes.h"

namespace {

bool IsInRange(std::string_view text, int32_t low, int32_t high)
{
    int32_t value = 0;
    // TryStrToInt reports conversion failures by its result; nothing here throws.
    return TryStrToInt(text, value) && value >= low && value <= high;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool IsValidByte(std::string_view text)
{
    return IsInRange(text, 0, 255);
}

bool IsValidPort(std::string_view text)
{
    return !text.empty() && IsInRange(text, 0, 65535);
}

bool IsValidIP(std::string_view text)
{
    int dots = 0;
    size_t runStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (end || text[i] == '.') {
            std::string_view run = text.substr(runStart, i - runStart);
            if (run.empty() || !IsValidByte(run))
                return false;
            if (!end && ++dots > 3)
                return false;
            runStart = i + 1;
        } else if (!IsDigit(text[i])) {
            return false;
        }
    }
    return dots == 3;
}

bool IsValidIPPort(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    return IsValidIP(text.substr(0, colon)) && IsValidPort(text.substr(colon + 1));
}
