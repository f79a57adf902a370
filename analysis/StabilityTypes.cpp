/*
 * Maps each deviation to its command-line name and display title through one table, and sorts
 * deviations into the Theo family and the time-valued ones. DeviationName and DeviationTitle scan
 * the table for the enum value, while ParseDeviation scans it for the name, so a name matches only
 * exactly, case included.
 */
#include "analysis/StabilityTypes.h"

#include <array>

namespace {

struct TDeviationNames {
    TDeviation Deviation;
    std::string_view Name;
    std::string_view Title;
};

// Names must stay unique, since ParseDeviation returns the first match; a deviation left out of
// this table prints as "?".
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

std::string_view DeviationName(TDeviation d)
{
    for (const auto& n : kNames)
        if (n.Deviation == d)
            return n.Name;
    // Reached only when d has no entry in kNames.
    return "?";
}

std::string_view DeviationTitle(TDeviation d)
{
    for (const auto& n : kNames)
        if (n.Deviation == d)
            return n.Title;
    return "?";
}

std::optional<TDeviation> ParseDeviation(std::string_view name)
{
    for (const auto& n : kNames)
        if (n.Name == name)
            return n.Deviation;
    // A name in another case, such as "OADEV", also gives nullopt.
    return std::nullopt;
}

bool IsTheoDeviation(TDeviation d)
{
    return d == TDeviation::Theo1 || d == TDeviation::Theobr || d == TDeviation::Theoh;
}

bool IsTimeDeviation(TDeviation d)
{
    return d == TDeviation::Tdev || d == TDeviation::Ttotdev || d == TDeviation::Tierms ||
           d == TDeviation::Mtie;
}
