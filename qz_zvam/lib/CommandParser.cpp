#include "CommandParser.h"

#include "SimConfig.h"

#include <array>

namespace qzsim {
namespace {

/// Commands of one byte: a range of byte values, the kind, and the argument
/// of the first byte of the range.
struct TByteRange {
    unsigned first;
    unsigned last;
    ECommand kind;
    int firstArg;
};

constexpr std::array<TByteRange, 11> SingleByte{{
    {0xA0, 0xAD, ECommand::Interval, 0},
    {0xC0, 0xC6, ECommand::Mode, 0},
    {0x50, 0x50, ECommand::Scrambler, 0},
    {0x5E, 0x5E, ECommand::Scrambler, 1},
    {0x5F, 0x5F, ECommand::Scrambler, 2},
    {0x30, 0x3B, ECommand::Channels, 0},
    {0x0A, 0x0A, ECommand::ReCenter, 0},
    {0x0F, 0x0F, ECommand::SyncEnable, 0},
    {0x80, 0x80, ECommand::ClearBuffer, 0},
    {0x81, 0x81, ECommand::Version, 0},
    {0x3F, 0x3F, ECommand::Channels, -1}, // followed by the count
}};

} // namespace

bool UnescapeCommand(std::string_view escaped, std::string& bytes, std::string& error)
{
    bytes.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        const auto c = static_cast<unsigned char>(escaped[i]);
        if (c == 0)
            break;
        if (c != 1) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        const unsigned next = i + 1 < escaped.size() ? static_cast<unsigned char>(escaped[i + 1]) : 0;
        if (next != 1 && next != 2) {
            error = "Invalid escape sequence in command at byte " + std::to_string(i);
            return false;
        }
        bytes.push_back(static_cast<char>(next - 1));
        ++i;
    }
    return true;
}

std::vector<TCommand> ParseCommands(std::string_view bytes)
{
    std::vector<TCommand> commands;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        TCommand cmd{ECommand::Unknown, b};
        for (const auto& range : SingleByte)
            if (b >= range.first && b <= range.last) {
                cmd.kind = range.kind;
                cmd.arg = range.firstArg + static_cast<int>(b - range.first);
            }
        if (cmd.kind == ECommand::Channels && cmd.arg < 0) {
            // $3F n: the count itself as the second byte.
            if (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) <= MaxChannels) {
                cmd.arg = static_cast<unsigned char>(bytes[++i]);
            } else {
                cmd = TCommand{ECommand::Unknown, b};
                if (i + 1 < bytes.size())
                    ++i; // the bad count belongs to this command
            }
        }
        commands.push_back(cmd);
    }
    return commands;
}

std::string HexText(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 15]);
    }
    return out;
}

} // namespace qzsim
