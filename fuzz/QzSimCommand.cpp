// Fuzzes the command path: unescaping, command parsing, and a simulated
// counter taking the commands and producing reports after them.

#include "CommandParser.h"
#include "SimDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string escaped(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    std::string error;
    if (!qzsim::UnescapeCommand(escaped, bytes, error))
        bytes = escaped; // the commands themselves still get fuzzed
    qzsim::TSimConfig cfg;
    cfg.pace = qzsim::EPace::Max;
    cfg.channels = 4;
    cfg.fdiCards = 1;
    qzsim::TSimDevice device(cfg);
    std::string report;
    device.SendCommand(bytes, error);
    for (int i = 0; i < 4; ++i)
        device.GetReport(',', report);
    return 0;
}
