#include "display/FDIState.h"

#include <algorithm>

#include "base/ProgramValues.h"

TFDIState::TFDIState(TProgramValues& values) : values_(values) {}

bool TFDIState::IsLed(int n)
{
    return n >= 0 && n < LEDCount && n / 100 < FDICards && n % 100 < FDIBits;
}

std::optional<int> TFDIState::LedNumberFromName(std::string_view name)
{
    if (name.size() != 6 || name.substr(0, 3) != "LED")
        return std::nullopt;
    int n = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return IsLed(n) ? std::optional<int>(n) : std::nullopt;
}

std::optional<std::array<TLedColour, FDIBits>> TFDIState::UpdateCard(int card, uint32_t bits)
{
    if (card < 1 || card > FDICards)
        return std::nullopt;
    lastBits_[static_cast<size_t>(card - 1)] = bits;
    std::array<TLedColour, FDIBits> colours{};
    for (int b = 0; b < FDIBits; ++b, bits >>= 1) {
        const auto n = static_cast<size_t>(LedNumber(card - 1, b));
        if (values_.LEDInactive[n]) {
            colours[static_cast<size_t>(b)] = TLedColour::Inactive;
        } else if (bits & 1U) {
            values_.LEDWasHigh[n] = true;
            colours[static_cast<size_t>(b)] = TLedColour::High;
        } else {
            colours[static_cast<size_t>(b)] = values_.LEDWasHigh[n] ? TLedColour::WasHigh : TLedColour::Low;
        }
    }
    return colours;
}

std::optional<TLedColour> TFDIState::LeftClick(int n)
{
    if (!IsLed(n) || values_.LEDInactive[static_cast<size_t>(n)])
        return std::nullopt;
    values_.LEDWasHigh[static_cast<size_t>(n)] = false;
    return TLedColour::Low;
}

std::optional<TLedColour> TFDIState::RightClick(int n)
{
    if (!IsLed(n))
        return std::nullopt;
    const auto i = static_cast<size_t>(n);
    values_.LEDInactive[i] = !values_.LEDInactive[i];
    if (values_.LEDInactive[i])
        return TLedColour::Inactive;
    values_.LEDWasHigh[i] = false;
    return TLedColour::Low;
}

void TFDIState::SetAllActive(bool active)
{
    for (int card = 0; card < FDICards; ++card)
        for (int bit = 0; bit < FDIBits; ++bit) {
            const auto i = static_cast<size_t>(LedNumber(card, bit));
            values_.LEDInactive[i] = !active;
            values_.LEDWasHigh[i] = false;
        }
}

TLedColour TFDIState::CurrentColour(int n) const
{
    if (!IsLed(n) || values_.LEDInactive[static_cast<size_t>(n)])
        return TLedColour::Inactive;
    const std::optional<uint32_t>& bits = lastBits_[static_cast<size_t>(n / 100)];
    if (bits && (*bits >> (n % 100)) & 1U)
        return TLedColour::High;
    return values_.LEDWasHigh[static_cast<size_t>(n)] ? TLedColour::WasHigh : TLedColour::Low;
}

int TFDIState::HighestVisibleCard(int lastCard, int cardsShown)
{
    return std::min({lastCard, cardsShown, FDICards - 1});
}
