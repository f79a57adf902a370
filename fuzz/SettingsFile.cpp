// Arbitrary settings files through the store's typed reads and the reading
// of the linear-combination multipliers. Every read returns or raises a
// conversion error; a missing key is added once; a multiplier that reads is
// written back as a text that reads back to the same value on both
// desktops; one that does not read is never overwritten; and no text reads
// as two different numbers on the two desktops. The first byte chooses the
// desktop's number format.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ZV_Settings.h"
#include "shell/StartupSettings.h"
#include "shell/StoredMultipliers.h"

namespace {

constexpr TFormatSettings Dot{'.', ','};
constexpr TFormatSettings Comma{',', '.'};

constexpr const char* BoolKeys[] = {"Debug_Log",  "ReportLog",       "Persist",     "Channel_0",
                                    "Channel_24", "LEDinactive_007", "ErrAutoSave", "FDI_Vertical"};
constexpr const char* IntegerKeys[] = {"Fre_Conv", "Top", "Left", "Width", "Height", "FDIs_Menu", "FDI_Top"};
constexpr const char* StringKeys[] = {"Dec_Sep", "Text_Graph", "PhaDff_RelFre", "Title", "ErrSaveFileName"};

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

/// Runs one read; a read either finds its key or appends exactly one line.
template <typename Read>
void OneRead(TZVSettings& s, Read read)
{
    const size_t before = s.Lines().size();
    try {
        read();
    } catch (const EConvertError&) {
        Require(s.Lines().size() == before); // a failed conversion adds nothing
        return;
    }
    Require(s.Lines().size() == before || s.Lines().size() == before + 1);
}

void CheckMultiplierText(const std::string& text, const TFormatSettings& fmt)
{
    double onDot = 0, onComma = 0;
    const bool dot = TStartupSettings::MultiplierFromText(text, Dot, onDot);
    const bool comma = TStartupSettings::MultiplierFromText(text, Comma, onComma);
    // A text both desktops take means the same number on both.
    if (dot && comma && !(std::isnan(onDot) && std::isnan(onComma)))
        Require(onDot == onComma);
    double value = 0;
    if (!TStartupSettings::MultiplierFromText(text, fmt, value) || !std::isfinite(value))
        return;
    // What closing writes for it reads back as itself, on either desktop.
    const std::string written = TStartupSettings::MultiplierText(value, fmt);
    for (const TFormatSettings& reader : {Dot, Comma}) {
        double back = 0;
        Require(TStartupSettings::MultiplierFromText(written, reader, back));
        Require(TStartupSettings::MultiplierText(back, fmt) == written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TFormatSettings& fmt = (data[0] & 1) ? Comma : Dot;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    TZVSettings s(fmt);
    s.LoadFromText(content);
    for (const std::string& line : s.Lines())
        Require(line.find_first_of("\r\n") == std::string::npos);

    for (const char* key : BoolKeys)
        OneRead(s, [&] { s.ReadBool(key, true); });
    for (const char* key : IntegerKeys)
        OneRead(s, [&] { s.ReadInteger(key, 123); });
    for (const char* key : StringKeys)
        OneRead(s, [&] { s.ReadString(key, ""); });
    OneRead(s, [&] {
        const double scale = s.ReadFloat("Graph_Scale", 200);
        // The stored text of a read value is stable.
        s.WriteFloat("Graph_Scale", scale);
        Require(FloatToStr(s.ReadFloat("Graph_Scale", 0), fmt) == FloatToStr(scale, fmt));
    });

    // The value texts of every line, as multipliers.
    for (size_t i = 0; i < s.Lines().size() && i < 64; ++i) {
        const std::string& line = s.Lines()[i];
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            CheckMultiplierText(line.substr(eq + 1), fmt);
    }

    TStoredMultipliers multipliers;
    for (int ch = 1; ch <= 24; ++ch) {
        const std::string key = TStartupSettings::MultiplierKey(ch);
        double value = 0;
        std::string problem;
        if (multipliers.Read(s, ch, value, problem)) {
            Require(problem.empty());
            continue;
        }
        // Not read: told, and closing leaves the stored text alone.
        Require(!problem.empty() && value == 0);
        const std::string stored = s.ReadString(key, "");
        multipliers.Write(s, ch, 0);
        Require(s.ReadString(key, "") == stored);
    }

    // Grouped texts of any double read back as themselves.
    if (content.size() >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, content.data(), sizeof value);
        if (std::isfinite(value)) {
            const std::string text = FormatGrouped2(value, fmt);
            double back = 0;
            Require(TryGroupedToFloat(text, back, fmt.DecimalSeparator, GroupSeparator(fmt), 2));
            Require(FormatGrouped2(back, fmt) == text);
        }
    }
    return 0;
}
