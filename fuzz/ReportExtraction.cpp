// Arbitrary reports through the data object: measurement and raw-data
// extraction up to the end of the report, digital-input and re-sync reports,
// and the settings the main window changes between reports. The first byte
// chooses what to do with the rest; the object lives across inputs so that
// sequences of reports are exercised too.

#include "measurement/ZVM_DataManagement.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

TZVM_DataManagement& Data()
{
    static TZVM_DataManagement* data = [] {
        auto* d = new TZVM_DataManagement;
        d->SetMarkerDefault("0");
        d->OnError = [](const std::string&) {};
        d->SetReportLogSink([](const std::string& line, int kind) {
            if (kind < 0 || kind > 2 || line.size() < 18)
                std::abort();
        });
        return d;
    }();
    return *data;
}

void CheckState(TZVM_DataManagement& d)
{
    const int ring = d.GetRingIndex();
    if (ring < 0 || ring > TZVM_DataManagement::LastColumn)
        std::abort();
    int steps = 0;
    while (d.NextGraphColumn()) {
        const int column = d.GetGraphColumn();
        if (column < 0 || column > TZVM_DataManagement::LastColumn ||
            ++steps > TZVM_DataManagement::RingColumns)
            std::abort();
        (void)d.PhaDiff(1, column);
        (void)d.FrequConv(0, column);
        (void)d.FDI(4, column);
    }
    (void)d.GetDisplayText();
    (void)d.GetReportText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    TZVM_DataManagement& d = Data();
    const uint8_t op = bytes[0];
    const std::string_view rest(reinterpret_cast<const char*>(bytes + 1), size - 1);
    try {
        switch (op % 8) {
        case 0:
        case 1:
        case 2:
            d.ExtractData(rest);
            break;
        case 3:
            d.ExtractRawData(rest);
            break;
        case 4:
            d.AddFDIData(rest);
            break;
        case 5:
            d.ReSync(rest);
            break;
        case 6: {
            double value = 0;
            if (rest.size() >= 1 + sizeof value) {
                std::memcpy(&value, rest.data() + 1, sizeof value);
                d.SetLinCombMult(static_cast<uint8_t>(rest[0]) % 26, value);
            }
            d.SetFrequConvMode(op >> 3);
            break;
        }
        default:
            if (op & 0x10)
                d.ReCenter();
            if (op & 0x20)
                d.SuppressNextFrequency();
            if (op & 0x40)
                d.SetMarker(std::string(rest.substr(0, 4)));
            if (op & 0x80)
                d.SetLost(static_cast<int32_t>(rest.size()));
            break;
        }
    } catch (const EConvertError&) {
        // A header that is not hex, or a digital-input record that is not:
        // the report thread logs these.
    }
    CheckState(d);
    return 0;
}
