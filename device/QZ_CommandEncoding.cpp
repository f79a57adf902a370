#include "device/QZ_CommandEncoding.h"

namespace {
constexpr char Escape = '\x01';
} // namespace

std::string EncodeCommand(std::string_view command)
{
    std::string encoded;
    encoded.reserve(command.size() * 2);
    for (char c : command) {
        if (c == '\x00' || c == Escape) {
            encoded += Escape;
            encoded += static_cast<char>(c + 1);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::optional<std::string> DecodeCommand(std::string_view encoded)
{
    std::string command;
    command.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '\x00')
            return std::nullopt;
        if (c != Escape) {
            command += c;
            continue;
        }
        if (++i == encoded.size() || (encoded[i] != '\x01' && encoded[i] != '\x02'))
            return std::nullopt;
        command += static_cast<char>(encoded[i] - 1);
    }
    return command;
}
