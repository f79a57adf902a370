#include "display/StabilitySettings.h"

#include "base/CounterLimits.h"

#include "base/ZV_Settings.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace {

constexpr int MaxChannel = MaxChannels;

// A damaged value of this window's keys must not stop the start: it is
// replaced by the default (and written back at closing).
template <typename T, typename F>
T ReadOr(T def, F&& read)
{
    try {
        return read();
    } catch (const std::exception&) {
        return def;
    }
}

} // namespace

std::string_view TStabilitySettings::DeviationKey(TDeviation d)
{
    switch (d) {
    case TDeviation::Mdev:
        return "mdev";
    case TDeviation::Tdev:
        return "tdev";
    case TDeviation::Ohdev:
        return "ohdev";
    case TDeviation::Hdev:
        return "hdev";
    default:
        return "oadev";
    }
}

std::string_view TStabilitySettings::SourceKey(TLiveSource s)
{
    switch (s) {
    case TLiveSource::Phase:
        return "Phase";
    case TLiveSource::CorneredHat:
        return "Hat";
    case TLiveSource::PhaseDifference:
        break;
    }
    return "PhDff";
}

std::string TStabilitySettings::ChannelsText(const std::vector<int>& channels)
{
    std::string out;
    for (int c : channels) {
        if (!out.empty())
            out.push_back(',');
        char buf[8];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, c).ptr);
    }
    return out;
}

std::vector<int> TStabilitySettings::ParseChannels(std::string_view text)
{
    std::vector<int> out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        int c = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), c);
        if (ec == std::errc() && end == item.data() + item.size() && c >= 1 && c <= MaxChannel)
            out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TStabilitySettings TStabilitySettings::Read(TZVSettings& settings)
{
    TStabilitySettings s;
    s.Visible = ReadOr(s.Visible, [&] { return settings.ReadBool("Stab_Visible", s.Visible); });
    const std::string dev = settings.ReadString("Stab_Deviation", std::string(DeviationKey(s.Deviation)));
    for (TDeviation d : Offered)
        if (dev == DeviationKey(d))
            s.Deviation = d;
    const std::string source = settings.ReadString("Stab_Source", std::string(SourceKey(s.Source)));
    // An unknown value keeps the default source.
    for (TLiveSource known : {TLiveSource::Phase, TLiveSource::CorneredHat})
        if (source == SourceKey(known))
            s.Source = known;
    s.Channels = ParseChannels(settings.ReadString("Stab_Channels", ChannelsText(s.Channels)));
    s.Top = ReadOr(s.Top, [&] { return settings.ReadInteger("Stab_Top", s.Top); });
    s.Left = ReadOr(s.Left, [&] { return settings.ReadInteger("Stab_Left", s.Left); });
    s.Width = ReadOr(s.Width, [&] { return settings.ReadInteger("Stab_Width", s.Width); });
    s.Height = ReadOr(s.Height, [&] { return settings.ReadInteger("Stab_Height", s.Height); });
    return s;
}

void TStabilitySettings::Write(TZVSettings& settings) const
{
    settings.WriteBool("Stab_Visible", Visible);
    settings.WriteString("Stab_Deviation", std::string(DeviationKey(Deviation)));
    settings.WriteString("Stab_Source", std::string(SourceKey(Source)));
    settings.WriteString("Stab_Channels", ChannelsText(Channels));
    settings.WriteInteger("Stab_Top", Top);
    settings.WriteInteger("Stab_Left", Left);
    settings.WriteInteger("Stab_Width", Width);
    settings.WriteInteger("Stab_Height", Height);
}
