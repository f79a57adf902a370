/*
 * Parses key=value options into a TSimConfig through one table: each entry names the connection
 * kinds it applies to, whether a channel number may follow the key, its help text and a setter
 * that checks and stores the value. FindOption resolves a key, with any channel suffix, to its
 * entry, and ApplySimOptions runs the setters in the order given, stopping at the first failure
 * with a message naming the option. Later options overwrite the same field, so a per-channel
 * option after an all-channel one wins, while fault options add to a list. Gate lengths by index
 * and a ready-made option string for a demonstration live here too.
 */
#include "SimOptions.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qzsim {
namespace {

// Bit masks tested against an entry's kinds field.
constexpr unsigned SimOnly = KindBit(EConnKind::Sim);
constexpr unsigned Replay = KindBit(EConnKind::File);
constexpr unsigned Network = KindBit(EConnKind::NetCounter);

std::string Quote(std::string_view v)
{
    return "'" + std::string(v) + "'";
}

// The whole text must be consumed and the number finite, so "1e-9x", "inf" and "nan" are refused.
bool ParseDouble(std::string_view text, double lo, double hi, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value) && value >= lo && value <= hi;
}

// Binding bounds and field as template arguments gives every table entry the same plain function
// signature; the channel argument is ignored.
template <int Lo, int Hi, int TSimConfig::*Field>
bool SetInt(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    int64_t v = 0;
    if (!ParseInt(value, Lo, Hi, v)) {
        error = "must be a whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi);
        return false;
    }
    cfg.*Field = static_cast<int>(v);
    return true;
}

bool SetSeed(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    const char* end = value.data() + value.size();
    // from_chars into the unsigned seed refuses a minus sign and anything past
    // 18446744073709551615.
    auto [ptr, ec] = std::from_chars(value.data(), end, cfg.seed);
    if (ec != std::errc() || ptr != end || value.empty()) {
        error = "must be a whole number from 0 to 18446744073709551615";
        return false;
    }
    // Marks the seed as given explicitly rather than left at its default.
    cfg.seedSet = true;
    return true;
}

bool SetFrequency(TSimConfig& cfg, int channel, std::string_view value, std::string& error)
{
    double hz = 0;
    // Only the exact texts "5" and "10" are taken; "10.0" is refused.
    if (value == "5")
        hz = 5e6;
    else if (value == "10")
        hz = 10e6;
    else {
        error = "must be 5 or 10 (MHz)";
        return false;
    }
    // Channel 0 means every channel; otherwise channel n is index n - 1, so freq3=5 sets
    // channel[2].
    for (int k = 0; k < MaxChannels; ++k)
        if (channel == 0 || channel == k + 1)
            cfg.channel[k].nominalHz = hz;
    return true;
}

bool SetOffset(TSimConfig& cfg, int channel, std::string_view value, std::string& error)
{
    double v = 0;
    if (!ParseDouble(value, -1e-8, 1e-8, v)) {
        error = "must be a relative offset from -1e-8 to 1e-8";
        return false;
    }
    for (int k = 0; k < MaxChannels; ++k)
        if (channel == 0 || channel == k + 1) {
            cfg.channel[k].offset = v;
            // Tells the model to use this value instead of the drawn offset.
            cfg.channel[k].offsetSet = true;
        }
    return true;
}

template <double TSimConfig::*Field, int MaxExp>
bool SetNoise(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    // MaxExp sets the upper bound: -2 allows up to 0.01.
    if (!ParseDouble(value, 0.0, std::pow(10.0, MaxExp), cfg.*Field)) {
        error = "must be a number from 0 to 1e" + std::to_string(MaxExp);
        return false;
    }
    return true;
}

/// A power-law noise level (ADEV at 1 s) of all channels or of one.
template <size_t Type>
bool SetPowerLaw(TSimConfig& cfg, int channel, std::string_view value, std::string& error)
{
    double v = 0;
    if (!ParseDouble(value, 0.0, 1e-8, v)) {
        error = "must be an Allan deviation at 1 s from 0 to 1e-8";
        return false;
    }
    for (int k = 0; k < MaxChannels; ++k)
        if (channel == 0 || channel == k + 1)
            cfg.channel[static_cast<size_t>(k)].powerLaw[Type] = v;
    return true;
}

bool SetPace(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    return ParsePace(value, cfg.pace, error);
}

bool SetSeconds(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    if (value != "on" && value != "off") {
        error = "must be on or off";
        return false;
    }
    cfg.secondsReports = value == "on";
    return true;
}

/// "N" or "N:arg" entries separated by commas.
template <EFault Kind>
bool AddFaults(TSimConfig& cfg, int, std::string_view value, std::string& error)
{
    if (value.empty()) {
        error = "needs a report number";
        return false;
    }
    // "5,10:3" adds faults at reports 5 and 10; a trailing comma ends the loop with an empty rest,
    // but an empty entry as in "5,,6" fails ParseInt below.
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view entry = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        const size_t colon = entry.find(':');
        std::string_view at = entry.substr(0, colon);
        // "5:" leaves arg empty, so it is treated like "5" and the default argument applies.
        std::string_view arg = colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
        TFault fault{Kind, 1, 0};
        int64_t n = 0;
        if (!ParseInt(at, 1, 1'000'000'000'000LL, n)) {
            error = "report number " + Quote(at) + " must be from 1 to 1000000000000";
            return false;
        }
        fault.at = static_cast<uint64_t>(n);
        if constexpr (Kind == EFault::Overflow || Kind == EFault::Block) {
            // Run length when none is given.
            int64_t len = 5;
            if (!arg.empty() && !ParseInt(arg, 1, 1'000'000, len)) {
                error = "run length " + Quote(arg) + " must be from 1 to 1000000";
                return false;
            }
            fault.arg = static_cast<uint32_t>(len);
        } else if constexpr (Kind == EFault::Error) {
            // Default error code; the hex parse takes no "0x" or "$" prefix, and 7F51 is left to
            // the resync fault.
            unsigned code = 0x7F23;
            if (!arg.empty()) {
                auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), code, 16);
                if (ec != std::errc() || p != arg.data() + arg.size() || code < 0x7800 || code > 0x7FFF ||
                    code == 0x7F51) {
                    error = "error code " + Quote(arg) + " must be hexadecimal 7800 to 7FFF (not 7F51)";
                    return false;
                }
            }
            fault.arg = code;
        } else if constexpr (Kind == EFault::Malformed) {
            static constexpr std::array<std::pair<std::string_view, EMalformed>, 4> Forms{{
                {"hex", EMalformed::BadHex},
                {"short", EMalformed::Short},
                {"trunc", EMalformed::Truncated},
                {"long", EMalformed::TooLong},
            }};
            // The bad-hex form applies when no kind is named.
            fault.arg = static_cast<uint32_t>(EMalformed::BadHex);
            if (!arg.empty()) {
                bool found = false;
                for (const auto& [name, form] : Forms)
                    if (name == arg) {
                        fault.arg = static_cast<uint32_t>(form);
                        found = true;
                    }
                if (!found) {
                    error = "kind " + Quote(arg) + " must be hex, short, trunc or long";
                    return false;
                }
            }
        } else if (!arg.empty()) {
            error = "takes no ':' argument";
            return false;
        }
        cfg.faults.push_back(fault);
    }
    return true;
}

// FindOption scans in this order and stops at the first match; entries without a setter are listed
// for other connection kinds and ApplySimOptions refuses them.
constexpr std::array<TOptionSpec, 30> Options{{
    {"channels", SimOnly, false, "number of channels, 1..24 (default 8)",
     SetInt<1, MaxChannels, &TSimConfig::channels>},
    {"freq", SimOnly, true, "nominal frequency in MHz, 5 or 10 (default 10)", SetFrequency},
    {"offset", SimOnly, true, "relative frequency offset, -1e-8..1e-8 (default: from the seed)", SetOffset},
    {"seed", SimOnly, false, "noise seed (default: from the device name)", SetSeed},
    {"noise", SimOnly, false, "white phase noise in periods, 0..1e-2 (default 2e-5)",
     SetNoise<&TSimConfig::phaseNoise, -2>},
    {"walk", SimOnly, false, "random-walk frequency noise per sqrt(s), 0..1e-9 (default 2e-12)",
     SetNoise<&TSimConfig::walkNoise, -9>},
    {"wpm", SimOnly, true, "white phase noise, ADEV at 1 s, 0..1e-8 (default 0)", SetPowerLaw<0>},
    {"fpm", SimOnly, true, "flicker phase noise, ADEV at 1 s, 0..1e-8 (default 0)", SetPowerLaw<1>},
    {"wfm", SimOnly, true, "white frequency noise, ADEV at 1 s, 0..1e-8 (default 0)", SetPowerLaw<2>},
    {"ffm", SimOnly, true, "flicker frequency noise, its flat ADEV floor, 0..1e-8 (default 0)",
     SetPowerLaw<3>},
    {"rwfm", SimOnly, true, "random-walk frequency noise, ADEV at 1 s, 0..1e-8 (default 0)", SetPowerLaw<4>},
    {"fdi", SimOnly, false, "digital-input cards, 0..4 (default 0)",
     SetInt<0, MaxFdiCards, &TSimConfig::fdiCards>},
    {"mode", SimOnly, false, "starting report mode, 0..6 (default 0)", SetInt<0, 6, &TSimConfig::mode>},
    {"gate", SimOnly, false, "starting gate index, 0..28 (default 9 = 1 s)",
     SetInt<0, MaxGateIndex, &TSimConfig::gateIndex>},
    {"scrambler", SimOnly, false, "starting scrambler, 0..3 (default 0)",
     SetInt<0, 3, &TSimConfig::scrambler>},
    {"pace", SimOnly | Replay, false, "realtime (default) or max", SetPace},
    {"seconds", SimOnly, false, "on (default) or off: $7015 seconds reports", SetSeconds},
    {"overflow", SimOnly, false, "N[:len]: overflow bit on len data reports from report N",
     AddFaults<EFault::Overflow>},
    {"error", SimOnly, false, "N[:code]: device error report (hex 7800..7FFF) as report N",
     AddFaults<EFault::Error>},
    {"resync", SimOnly, false, "N: $7F51 re-sync report as report N", AddFaults<EFault::ReSync>},
    {"suppress", SimOnly, false, "N: $7022 report as report N", AddFaults<EFault::Suppress>},
    {"block", SimOnly, false, "N[:len]: $7002 as report N, $7003 len reports later",
     AddFaults<EFault::Block>},
    {"lost", SimOnly, false, "N: result 3 (connection lost) from report N on", AddFaults<EFault::Lost>},
    {"lost4", SimOnly, false, "N: result 4 (connection lost) from report N on", AddFaults<EFault::Lost4>},
    {"fatal", SimOnly, false, "N: result 9 (fatal) from report N on", AddFaults<EFault::Fatal>},
    {"malformed", SimOnly, false, "N[:hex|short|trunc|long]: a malformed report as report N",
     AddFaults<EFault::Malformed>},
    {"warn", SimOnly, false, "N: result 0 with a text as report N", AddFaults<EFault::Warn>},
    {"end", SimOnly, false, "N: result 7 with a text as report N", AddFaults<EFault::End>},
    {"loop", Replay, false, "on or off (default): start the file again at its end", nullptr},
    {"ctrl", Network, false, "control port of the network counter (default 7530)", nullptr},
}};

} // namespace

std::span<const TOptionSpec> OptionTable()
{
    return Options;
}

std::string DemonstrationOptions()
{
    // ADEV at 1 s of white PM, flicker PM, white FM, flicker FM, random-walk FM.
    // Channel 1 is a quiet reference, so the phase differences against it
    // show each channel's own noise: 2..6 one power-law type each, 7 an
    // oven-controlled quartz, 8 a rubidium standard, the channels beyond
    // (when more are asked for) quartz like 7. The simpler white phase and
    // random-walk noise is off.
    struct TDemoChannel {
        const char* suffix; ///< "" for every channel, else the channel number
        std::array<const char*, 5> levels;
    };
    static constexpr std::array<TDemoChannel, 9> Channels{{
        {"", {"1e-12", "0", "0", "1e-12", "3e-14"}},
        {"1", {"1e-14", "0", "0", "0", "0"}},
        {"2", {"1e-10", "0", "0", "0", "0"}},
        {"3", {"0", "3e-11", "0", "0", "0"}},
        {"4", {"0", "0", "1e-11", "0", "0"}},
        {"5", {"0", "0", "0", "1e-12", "0"}},
        {"6", {"0", "0", "0", "0", "1e-14"}},
        {"7", {"1e-12", "0", "0", "1e-12", "3e-14"}},
        {"8", {"0", "0", "3e-12", "1e-13", "0"}},
    }};
    static constexpr std::array<const char*, 5> Keys{"wpm", "fpm", "wfm", "ffm", "rwfm"};
    // The first row's empty suffix sets all channels, and the rows after it override channels 1 to
    // 8 because options apply in order; channels past 8 keep the first row, which equals channel
    // 7's.
    std::string options = "noise=0 walk=0";
    for (const TDemoChannel& ch : Channels)
        for (size_t t = 0; t < Keys.size(); ++t)
            options += std::string(" ") + Keys[t] + ch.suffix + "=" + ch.levels[t];
    return options;
}

bool ParseInt(std::string_view text, int64_t lo, int64_t hi, int64_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading '+' or space, and empty text is refused outright.
    return !text.empty() && ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

bool ParsePace(std::string_view value, EPace& pace, std::string& error)
{
    if (value == "realtime")
        pace = EPace::RealTime;
    else if (value == "max")
        pace = EPace::Max;
    else {
        error = "must be realtime or max";
        return false;
    }
    return true;
}

const TOptionSpec* FindOption(std::string_view key, int& channel)
{
    // 0 means the option covers the whole device.
    channel = 0;
    for (const auto& spec : Options) {
        if (key == spec.key)
            return &spec;
        // A per-channel key may carry a channel number: "offset12" gives channel 12.
        if (spec.perChannel && key.size() > spec.key.size() && key.substr(0, spec.key.size()) == spec.key) {
            int64_t n = 0;
            // A leading zero is refused, so "freq0" and "freq03" match nothing.
            if (ParseInt(key.substr(spec.key.size()), 1, MaxChannels, n) && key[spec.key.size()] != '0') {
                channel = static_cast<int>(n);
                return &spec;
            }
        }
    }
    return nullptr;
}

bool ApplySimOptions(const std::vector<std::pair<std::string, std::string>>& options, TSimConfig& cfg,
                     std::string& error)
{
    for (const auto& [key, value] : options) {
        int channel = 0;
        const TOptionSpec* spec = FindOption(key, channel);
        // Unknown keys, entries without a setter and entries not for the simulator all get the
        // same message.
        if (!spec || !spec->apply || !(spec->kinds & SimOnly)) {
            error = "Option '" + key + "' does not apply to a simulated counter";
            return false;
        }
        std::string why;
        // The setter's reason gets the key and value in front, e.g. "Option freq=7: must be 5 or
        // 10 (MHz)".
        if (!spec->apply(cfg, channel, value, why)) {
            error = "Option " + key + "=" + value + ": " + why;
            return false;
        }
    }
    return true;
}

int64_t GateMs(int gateIndex)
{
    static constexpr std::array<int64_t, 3> Mantissa{1, 2, 5};
    // Steps 1, 2, 5 and times ten every third index: index 9 gives 1 × 10^3 = 1000 ms, index 13
    // gives 2 × 10^4 = 20000 ms, index 0 gives 1 ms.
    int64_t ms = Mantissa[static_cast<size_t>(gateIndex % 3)];
    for (int i = 0; i < gateIndex / 3; ++i)
        ms *= 10;
    return ms;
}

} // namespace qzsim
