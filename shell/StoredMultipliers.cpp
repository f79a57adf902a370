#include "shell/StoredMultipliers.h"

#include "base/ZV_Settings.h"
#include "shell/StartupSettings.h"

namespace {

bool ValidChannel(int channel)
{
    return channel >= 1 && channel <= MaxChannels;
}

} // namespace

bool TStoredMultipliers::Read(TZVSettings& settings, int channel, double& value, std::string& problem)
{
    problem.clear();
    value = 0;
    if (!ValidChannel(channel))
        return false;
    const auto i = static_cast<size_t>(channel);
    const TFormatSettings& fmt = settings.NumberFormat();
    const std::string key = TStartupSettings::MultiplierKey(channel);
    // A missing key is added with the default text a float read would add.
    const std::string text = settings.ReadString(key, FloatToStr(0.0, fmt));
    double number = 0;
    if (TStartupSettings::MultiplierFromText(text, fmt, number)) {
        value = number;
        read_[i] = true;
        return true;
    }
    if (!reported_[i]) {
        reported_[i] = true;
        // A hand-edited file may hold anything there; the message shows its start.
        constexpr size_t Shown = 60;
        const std::string shown = text.size() > Shown ? text.substr(0, Shown) + "..." : text;
        problem = "Settings: " + key + "=\"" + shown + "\" is not a number; channel " + IntToStr(channel) +
                  " enters the linear combination with 0, and the stored text is kept";
    }
    return false;
}

void TStoredMultipliers::Write(TZVSettings& settings, int channel, double value) const
{
    if (!ValidChannel(channel))
        return;
    if (!read_[static_cast<size_t>(channel)] && value == 0)
        return;
    settings.WriteString(TStartupSettings::MultiplierKey(channel),
                         TStartupSettings::MultiplierText(value, settings.NumberFormat()));
}

bool TStoredMultipliers::WasRead(int channel) const
{
    return ValidChannel(channel) && read_[static_cast<size_t>(channel)];
}
