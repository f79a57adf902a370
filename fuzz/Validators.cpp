// Any byte string given to the address and port checks yields true or
// false: no crash, no exception, and the answers agree with each other.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "device/QZ_ConnectionChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool byte = IsValidByte(text);
    const bool port = IsValidPort(text);
    const bool ip = IsValidIP(text);
    const bool ipPort = IsValidIPPort(text);
    // Every valid byte is a valid port; an address has no colon, so it is
    // never an address with port.
    if ((byte && !port) || (ip && ipPort))
        std::abort();
    const size_t colon = text.find(':');
    if (ipPort && !(IsValidIP(text.substr(0, colon)) && IsValidPort(text.substr(colon + 1))))
        std::abort();
    return 0;
}
