#pragma once
// The line protocol of the library's servers and the network counter: plain
// text lines ending in LF (a CR before it is ignored), readable with any TCP
// client.
//
// Server to client:
//   ZVAM <service> 1     greeting; service RPC, TCP or NETCOUNTER
//   R <report>           one report, as ZV_GetReport returned it
//   L<k> <line>          a report-log line, k = 0 phase, 1 frequency, 2 phase difference (TCP server)
//   OK | PONG            answer to C / DATA, or to PING
//   ERR <text>           a refused request
//   BYE <text>           the server ends the connection
// Client to server:
//   C <hex bytes>        a command, two hexadecimal digits per byte (RPC server, network counter)
//   DATA <port>          network counter: send reports to this port of the caller's address
//   PING | QUIT

#include <cstdint>
#include <string>
#include <string_view>

namespace qzsim {

/// Longest line a peer may send; a longer one is a protocol error.
inline constexpr size_t MaxLineLength = 8192;

/// Cuts a byte stream into lines, never holding more than one line's worth.
class TLineSplitter {
public:
    explicit TLineSplitter(size_t maxLine = MaxLineLength) : maxLine_(maxLine) {}

    void Append(std::string_view bytes) { buffer_.append(bytes); }
    /// Takes the next complete line (without CR LF). False when none is
    /// complete yet, or when the peer sent a line longer than allowed.
    bool Next(std::string& line);
    /// The peer sent a line longer than allowed.
    bool TooLong() const { return tooLong_; }

private:
    std::string buffer_;
    size_t start_ = 0;
    size_t maxLine_;
    bool tooLong_ = false;
};

enum class EServerLine { Hello, Report, Log, Ok, Error, Bye, Unknown };

struct TServerLine {
    EServerLine kind = EServerLine::Unknown;
    std::string_view text; ///< report, log line, error text, service name
    int logKind = 0;
};

TServerLine ParseServerLine(std::string_view line);

enum class ERequest { Command, Data, Ping, Quit, Bad };

struct TRequest {
    ERequest kind = ERequest::Bad;
    std::string bytes; ///< command bytes (Command)
    uint16_t port = 0; ///< Data
    std::string error; ///< why a request is Bad
};

TRequest ParseRequest(std::string_view line);

/// "C <hex>\n".
std::string FormatCommandRequest(std::string_view bytes);

/// Appends "L<k> <text>\n" for each piece of text between line breaks.
void AppendLogLines(std::string& out, std::string_view text, int kind);

} // namespace qzsim
