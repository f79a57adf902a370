// Fuzzes the open-string parser and the option table of the simulated counter.

#include "OpenString.h"
#include "SimOptions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qzsim::TOpenString spec;
    std::string error;
    if (qzsim::ParseOpenString(text, spec, error) && spec.kind == qzsim::EConnKind::Sim) {
        qzsim::TSimConfig cfg;
        qzsim::ApplySimOptions(spec.options, cfg, error);
    }
    return 0;
}
