#include "QzSimTestHelpers.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <poll.h>
#include <sys/socket.h>

namespace qztest {

std::string Open(const std::string& openString)
{
    const char* text = openString.c_str();
    if (ZV_OpenPortBlockingIO(&text) == 1)
        return "";
    return text ? std::string(text) : "(null error text)";
}

TResult Get(char sep)
{
    const char sepText[2] = {sep, 0};
    const char* text = sepText;
    TResult r;
    r.code = ZV_GetReport(&text);
    r.isNull = text == nullptr;
    if (text)
        r.text = text;
    return r;
}

int Send(const std::string& bytes, std::string* error)
{
    std::string escaped;
    for (const char c : bytes) {
        if (c == 0 || c == 1) {
            escaped.push_back(1);
            escaped.push_back(static_cast<char>(c + 1));
        } else {
            escaped.push_back(c);
        }
    }
    const char* text = escaped.c_str();
    const int result = ZV_SendCommand(&text);
    if (error)
        *error = result == 1 || !text ? "" : text;
    return result;
}

TLineClient::TLineClient(uint16_t port)
{
    std::string error;
    fd_ = qzsim::Connect(qzsim::LoopbackAddress, port, 2000, error);
}

void TLineClient::Write(const std::string& text)
{
    std::string error;
    qzsim::SendAll(fd_.Get(), text, 2000, error);
}

std::string TLineClient::Line(int timeoutMs)
{
    std::string line;
    while (!in_.Next(line)) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return "<timeout>";
        char buf[65536];
        const ssize_t n = ::recv(fd_.Get(), buf, sizeof buf, 0);
        if (n <= 0 && !(n < 0 && errno == EAGAIN))
            return "<eof>";
        if (n > 0)
            in_.Append(std::string_view(buf, static_cast<size_t>(n)));
    }
    return line;
}

bool TLineClient::ClosedWithin(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
        if (Line(100) == "<eof>")
            return true;
    return false;
}

unsigned HeaderOf(const std::string& report)
{
    return static_cast<unsigned>(std::stoul(report.substr(0, 4), nullptr, 16));
}

std::string NextData(char sep, int maxTries)
{
    for (int i = 0; i < maxTries; ++i) {
        const TResult r = Get(sep);
        if (r.code == 1 && r.text.size() >= 4 && (HeaderOf(r.text) & 0x7FFF) < 0x7000)
            return r.text;
    }
    return "";
}

std::string NextStatus(int maxTries)
{
    for (int i = 0; i < maxTries; ++i) {
        const TResult r = Get();
        if (r.code == 1 && r.text.size() >= 4 && (HeaderOf(r.text) & 0x7FFF) >= 0x7000)
            return r.text;
    }
    return "";
}

int DataReportLines(const std::string& recording)
{
    std::istringstream lines(recording);
    int data = 0;
    for (std::string line; std::getline(lines, line);)
        data += line.size() > 4 && line[4] == ';' && std::stoi(line.substr(0, 4), nullptr, 16) < 0x7000;
    return data;
}

std::vector<std::string> ValueRecords(const std::string& report)
{
    std::vector<std::string> values;
    for (size_t at = 4; at + 27 <= report.size(); at += 27)
        values.push_back(report.substr(at + 1, 26));
    return values;
}

std::vector<std::string> RawItems(const std::string& report)
{
    std::vector<std::string> items;
    for (size_t at = 4; at + 16 <= report.size(); at += 16)
        items.push_back(report.substr(at + 2, 14));
    return items;
}

void SplitPhase(const std::string& value, char sep, int64_t& whole, double& frac)
{
    const size_t p = value.find(sep);
    whole = std::stoll(value.substr(0, p));
    frac = Number("0." + value.substr(p + 1));
    if (value.find('-') != std::string::npos)
        frac = -frac;
}

double Number(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && ptr == last ? v : std::nan("");
}

} // namespace qztest
