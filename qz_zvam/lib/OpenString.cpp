/*
 * Parses the open string into a TOpenString. Trailing key=value words (options and the user ID)
 * are peeled off from the right first. Then a case-insensitive prefix, or a leading digit, picks
 * the connection kind, and what remains becomes a device name, a file path, or an IPv4 address
 * with an optional port. Options are checked against the kind last, because the kind is known only
 * after they are split off.
 */
#include "OpenString.h"

#include "SimOptions.h"

#include <array>
#include <cctype>

namespace qzsim {
namespace {

// ASCII folding through tolower on unsigned char, so bytes above 127 are not passed as negative
// values.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

/// The last blank-separated word of s and where it starts.
std::string_view LastWord(std::string_view s, size_t& start)
{
    // Scans back from the end; for "a b=1" start is 2 and the word is "b=1". If s ends in a blank
    // the word is empty, so callers pass right-trimmed text.
    size_t end = s.size();
    start = end;
    while (start > 0 && !IsBlank(s[start - 1]))
        --start;
    return s.substr(start, end - start);
}

struct TPrefix {
    std::string_view text;
    EConnKind kind;
};
constexpr std::array<TPrefix, 4> Prefixes{{
    {"FILE:", EConnKind::File},
    {"SERVER:", EConnKind::RpcServer},
    {"TCP:", EConnKind::TcpServer},
    {"IP:", EConnKind::NetCounter},
}};

bool ParseAddress(std::string_view text, TOpenString& out, std::string& error)
{
    const size_t colon = text.find(':');
    const std::string_view ip = text.substr(0, colon);
    if (!ParseIPv4(ip, out.address)) {
        error = "Invalid IPv4 address '" + std::string(ip) + "' in the open string";
        return false;
    }
    out.addressText = std::string(ip);
    if (colon != std::string_view::npos) {
        const std::string_view port = text.substr(colon + 1);
        if (!ParsePort(port, out.port)) {
            error = "Invalid port '" + std::string(port) + "' in the open string (0 to 65535)";
            return false;
        }
        out.hasPort = true;
    }
    return true;
}

} // namespace

const char* ConnKindName(EConnKind kind)
{
    static constexpr std::array<const char*, 5> Names{"simulated counter", "recorded file", "network counter",
                                                      "RPC server", "TCP server"};
    // The index follows the order of the EConnKind enumerators, so both lists must stay in the
    // same order.
    return Names[static_cast<size_t>(kind)];
}

bool ParseIPv4(std::string_view text, uint32_t& address)
{
    uint32_t result = 0;
    int parts = 0;
    while (true) {
        size_t n = 0;
        uint32_t part = 0;
        while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) {
            part = part * 10 + static_cast<uint32_t>(text[n] - '0');
            if (part > 255)
                return false;
            ++n;
        }
        if (n == 0)
            return false;
        result = (result << 8) | part;
        ++parts;
        text.remove_prefix(n);
        if (parts == 4)
            break;
        if (text.empty() || text.front() != '.')
            return false;
        text.remove_prefix(1);
    }
    if (!text.empty())
        return false;
    address = result;
    return true;
}

bool ParsePort(std::string_view text, uint16_t& port)
{
    int64_t v = 0;
    // Signs are refused even when ParseInt accepts them.
    if (!ParseInt(text, 0, 65535, v) || text.front() == '+' || text.front() == '-')
        return false;
    port = static_cast<uint16_t>(v);
    return true;
}

std::string IPv4Text(uint32_t a)
{
    // The top byte is printed first, the inverse of ParseIPv4.
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

bool ParseOpenString(std::string_view text, TOpenString& out, std::string& error)
{
    // Reset first, so no field of an earlier parse survives a failure.
    out = TOpenString{};
    std::string_view rest = TrimRight(TrimLeft(text));
    if (rest.find('\0') != std::string_view::npos) {
        error = "The open string contains a NUL character";
        return false;
    }
    // Options and the user ID are trailing words; what stays before them is
    // the connection itself, so a file path may contain blanks.
    std::vector<std::pair<std::string, std::string>> reversed;
    bool userIdSeen = false;
    // Example: "FILE:/tmp/a b.log USER ID=3". "ID=3" follows "USER", so both are removed and
    // userId becomes 3. "b.log" has no '=', which stops the loop, so the path keeps its blank.
    while (!rest.empty()) {
        size_t start = 0;
        const std::string_view word = LastWord(rest, start);
        const size_t eq = word.find('=');
        // A word without '=' or starting with '=' belongs to the connection text.
        if (eq == std::string_view::npos || eq == 0)
            break;
        const std::string key = Lower(word.substr(0, eq));
        const std::string_view value = word.substr(eq + 1);
        std::string_view before = TrimRight(rest.substr(0, start));
        if (key == "userid" || key == "id") {
            if (key == "id") {
                size_t userStart = 0;
                // "ID=" without a preceding "USER" is not taken as the user ID and stops the
                // peeling.
                if (Lower(LastWord(before, userStart)) != "user")
                    break;
                before = TrimRight(before.substr(0, userStart));
            }
            int64_t id = 0;
            // Unlike an unknown key, a repeated or out-of-range user ID is an error rather than
            // the end of the options.
            if (userIdSeen || !ParseInt(value, 0, 255, id)) {
                error = "Invalid user ID '" + std::string(word) + "' in the open string (0 to 255, once)";
                return false;
            }
            userIdSeen = true;
            out.userId = static_cast<int>(id);
        } else {
            int channel = 0;
            if (!FindOption(key, channel))
                break;
            reversed.emplace_back(key, std::string(value));
        }
        rest = before;
    }
    // The words were collected right to left, so they are reversed back into written order.
    out.options.assign(reversed.rbegin(), reversed.rend());

    out.kind = EConnKind::Sim;
    bool prefixed = false;
    for (const auto& prefix : Prefixes)
        if (StartsWithNoCase(rest, prefix.text)) {
            out.kind = prefix.kind;
            rest.remove_prefix(prefix.text.size());
            prefixed = true;
            break;
        }
    // With no prefix, a bare leading digit selects the network counter form.
    if (!prefixed && !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front())))
        out.kind = EConnKind::NetCounter;

    switch (out.kind) {
    case EConnKind::Sim:
        out.target = std::string(rest);
        break;
    case EConnKind::File:
        // Blanks after "FILE:" are dropped, so "FILE: path" works.
        out.target = std::string(TrimLeft(rest));
        if (out.target.empty()) {
            error = "FILE: needs the path of a recorded report file";
            return false;
        }
        break;
    default:
        if (rest.empty()) {
            error = std::string(ConnKindName(out.kind)) + " needs an IPv4 address";
            return false;
        }
        if (!ParseAddress(rest, out, error))
            return false;
        // Only for a network counter does port 0 mean something: it is the local data port, and
        // Open then lets Listen choose a free one.
        if (out.hasPort && out.port == 0 && out.kind != EConnKind::NetCounter) {
            error = "Port 0 cannot be connected to";
            return false;
        }
    }

    const unsigned kindBit = KindBit(out.kind);
    for (const auto& [key, value] : out.options) {
        int channel = 0;
        // FindOption cannot fail here, because each stored key already passed it during peeling.
        if (!(FindOption(key, channel)->kinds & kindBit)) {
            error = "Option '" + key + "' does not apply to a " + ConnKindName(out.kind);
            return false;
        }
    }
    return true;
}

} // namespace qzsim
