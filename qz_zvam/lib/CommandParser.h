#pragma once
// The counter's command bytes: the escaping of the library call and the
// one- and two-byte commands the device understands.

#include <string>
#include <string_view>
#include <vector>

namespace qzsim {

enum class ECommand {
    Interval,
    Mode,
    Scrambler,
    Channels,
    ReCenter,
    SyncEnable,
    ClearBuffer,
    Version,
    Unknown
};

struct TCommand {
    ECommand kind = ECommand::Unknown;
    int arg = 0; ///< gate index, mode, scrambler value, channel count (0 = all) or the unknown byte
};

/// Undoes the escaping of ZV_SendCommand ($01 $01 is $00, $01 $02 is $01);
/// the text ends at its first $00. False for a $01 followed by anything else.
bool UnescapeCommand(std::string_view escaped, std::string& bytes, std::string& error);

/// Cuts command bytes into commands. Bytes the device does not know, and a
/// $3F without its count, become Unknown.
std::vector<TCommand> ParseCommands(std::string_view bytes);

/// Hex text of bytes: two upper-case digits per byte, no separator.
std::string HexText(std::string_view bytes);

} // namespace qzsim
