#pragma once
// The table of open-string options: which connection forms take each key and
// how a simulated counter's configuration takes its value.

#include "OpenString.h"
#include "SimConfig.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzsim {

/// Bit per connection form, for the forms an option applies to.
constexpr unsigned KindBit(EConnKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

struct TOptionSpec {
    std::string_view key;
    unsigned kinds;  ///< KindBit mask
    bool perChannel; ///< also accepted as key1 .. key24 for one channel
    std::string_view help;
    /// Stores the value in a simulated counter's configuration (null for
    /// options of the other forms); channel is 0 for all channels.
    bool (*apply)(TSimConfig& cfg, int channel, std::string_view value, std::string& error);
};

std::span<const TOptionSpec> OptionTable();

/// The option of a key, or null. channel receives the number after a
/// per-channel key (0 when none).
const TOptionSpec* FindOption(std::string_view key, int& channel);

/// Applies the options meant for a simulated counter, in order.
bool ApplySimOptions(const std::vector<std::pair<std::string, std::string>>& options, TSimConfig& cfg,
                     std::string& error);

/// Options of the built-in simulated counter when the open string names no
/// device (a first start): channels that each show a noise type of its own.
std::string DemonstrationOptions();

/// Reads "realtime" or "max".
bool ParsePace(std::string_view value, EPace& pace, std::string& error);

/// Whole decimal number in [lo, hi].
bool ParseInt(std::string_view text, int64_t lo, int64_t hi, int64_t& value);

} // namespace qzsim
