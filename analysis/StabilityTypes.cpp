#include "analysis/StabilityTypes.h"

#include <array>

namespace {

struct TDeviationNames {
    TDeviation Deviation;
    std::string_view Name;
    std::string_view Title;
};

constexpr std::array<TDeviationNames, 15> kNames{{
    {TDeviation::Adev, "adev", "Allan"},
    {TDeviation::Oadev, "oadev", "Overlapping Allan"},
    {TDeviation::Mdev, "mdev", "Modified Allan"},
    {TDeviation::Tdev, "tdev", "Time"},
    {TDeviation::Hdev, "hdev", "Hadamard"},
    {TDeviation::Ohdev, "ohdev", "Overlapping Hadamard"},
    {TDeviation::Totdev, "totdev", "Total"},
    {TDeviation::Mtie, "mtie", "MTIE"},
    {TDeviation::Mtotdev, "mtotdev", "Modified Total"},
    {TDeviation::Ttotdev, "ttotdev", "Time Total"},
    {TDeviation::Htotdev, "htotdev", "Hadamard Total"},
    {TDeviation::Theo1, "theo1", "Theo1"},
    {TDeviation::Theobr, "theobr", "TheoBR"},
    {TDeviation::Theoh, "theoh", "TheoH"},
    {TDeviation::Tierms, "tierms", "TIE rms"},
}};

} // namespace

std::string_view DeviationName(TDeviation D)
{
    for (const auto& n : kNames)
        if (n.Deviation == D)
            return n.Name;
    return "?";
}

std::string_view DeviationTitle(TDeviation D)
{
    for (const auto& n : kNames)
        if (n.Deviation == D)
            return n.Title;
    return "?";
}

std::optional<TDeviation> ParseDeviation(std::string_view Name)
{
    for (const auto& n : kNames)
        if (n.Name == Name)
            return n.Deviation;
    return std::nullopt;
}

bool IsTheoDeviation(TDeviation D)
{
    return D == TDeviation::Theo1 || D == TDeviation::Theobr || D == TDeviation::Theoh;
}

bool IsTimeDeviation(TDeviation D)
{
    return D == TDeviation::Tdev || D == TDeviation::Ttotdev || D == TDeviation::Tierms ||
           D == TDeviation::Mtie;
}
