#include "LineProtocol.h"

#include "CommandParser.h"
#include "OpenString.h"

namespace qzsim {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool StartsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

} // namespace

bool TLineSplitter::Next(std::string& line)
{
    if (tooLong_)
        return false;
    const size_t nl = buffer_.find('\n', start_);
    if (nl == std::string::npos) {
        if (buffer_.size() - start_ > maxLine_)
            tooLong_ = true;
        // Keep only the unfinished line.
        buffer_.erase(0, start_);
        start_ = 0;
        return false;
    }
    if (nl - start_ > maxLine_) {
        tooLong_ = true;
        return false;
    }
    size_t end = nl;
    if (end > start_ && buffer_[end - 1] == '\r')
        --end;
    line.assign(buffer_, start_, end - start_);
    start_ = nl + 1;
    return true;
}

TServerLine ParseServerLine(std::string_view line)
{
    TServerLine out;
    auto rest = [&](size_t n) { return line.size() > n ? line.substr(n) : std::string_view(); };
    if (StartsWith(line, "R ")) {
        out.kind = EServerLine::Report;
        out.text = rest(2);
    } else if (line.size() >= 3 && line[0] == 'L' && line[1] >= '0' && line[1] <= '2' && line[2] == ' ') {
        out.kind = EServerLine::Log;
        out.logKind = line[1] - '0';
        out.text = rest(3);
    } else if (line == "OK" || line == "PONG") {
        out.kind = EServerLine::Ok;
    } else if (StartsWith(line, "ERR")) {
        out.kind = EServerLine::Error;
        out.text = rest(4);
    } else if (StartsWith(line, "BYE")) {
        out.kind = EServerLine::Bye;
        out.text = rest(4);
    } else if (StartsWith(line, "ZVAM ")) {
        out.kind = EServerLine::Hello;
        out.text = rest(5);
    }
    return out;
}

TRequest ParseRequest(std::string_view line)
{
    TRequest req;
    if (line == "PING") {
        req.kind = ERequest::Ping;
    } else if (line == "QUIT") {
        req.kind = ERequest::Quit;
    } else if (StartsWith(line, "C ")) {
        std::string_view hex = line.substr(2);
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 64) {
            req.error = "command needs 1 to 32 bytes as pairs of hexadecimal digits";
            return req;
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = HexValue(hex[i]);
            const int lo = HexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                req.error = "command needs hexadecimal digits";
                req.bytes.clear();
                return req;
            }
            req.bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        req.kind = ERequest::Command;
    } else if (StartsWith(line, "DATA ")) {
        if (!ParsePort(line.substr(5), req.port) || req.port == 0) {
            req.error = "DATA needs a port from 1 to 65535";
            return req;
        }
        req.kind = ERequest::Data;
    } else {
        req.error = "unknown request";
    }
    return req;
}

std::string FormatCommandRequest(std::string_view bytes)
{
    return "C " + HexText(bytes) + "\n";
}

void AppendLogLines(std::string& out, std::string_view text, int kind)
{
    while (!text.empty()) {
        const size_t br = text.find_first_of("\r\n");
        const std::string_view piece = text.substr(0, br);
        if (!piece.empty()) {
            out += 'L';
            out += static_cast<char>('0' + kind);
            out += ' ';
            out.append(piece);
            out += '\n';
        }
        if (br == std::string_view::npos)
            break;
        text.remove_prefix(br + 1);
    }
}

} // namespace qzsim
