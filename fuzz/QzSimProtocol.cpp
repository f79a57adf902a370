// Fuzzes the network line protocol: the line splitter with its length limit,
// requests of clients and lines of servers.

#include "LineProtocol.h"
#include "ReportFormatter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qzsim::TLineSplitter splitter(256);
    // Feed in uneven pieces, as a socket would deliver them.
    for (size_t at = 0; at < bytes.size(); at += 7)
        splitter.Append(bytes.substr(at, 7));
    std::string line;
    while (splitter.Next(line)) {
        qzsim::ParseRequest(line);
        const qzsim::TServerLine msg = qzsim::ParseServerLine(line);
        if (msg.kind == qzsim::EServerLine::Report) {
            std::string report(msg.text);
            qzsim::SetReportSeparator(report, ',');
        }
        std::string out;
        qzsim::AppendLogLines(out, line, 1);
    }
    return 0;
}
