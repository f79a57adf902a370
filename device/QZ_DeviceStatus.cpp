/*
 * Decides what the counter's reported codes and header words do to the main window's state.
 * ThreadEventReport sorts each code into one of three kinds: an error, a header word (below $7000)
 * or a status code, and sends it to the host's message list, status lines or data object.
 * HeaderChanged applies a decoded header to the interval, mode and scrambler boxes through
 * SetIntervalIndex, SetMode and SetScrambler, then confirms a pending re-center. Each setter
 * stores the value it applied and returns whether it changed, so the caller adds a message only
 * for real changes and only after the first header (Announce).
 */
#include "device/QZ_DeviceStatus.h"

#include "diagnostics/LogUnit.h"

namespace {

// A code counts as an error when all four of these bits are set: $7815 & $7800 = $7800 is an
// error, while $7015 & $7800 = $7000 is not.
constexpr uint16_t ErrorBits = 0x7800;
constexpr uint16_t FirstStatusCode = 0x7000;
constexpr uint16_t SecondsCode = 0x7015;
constexpr uint16_t VersionCode = 0x7001;
constexpr uint16_t RawDataMode = 6;
constexpr int FixedScrambler = 3;

} // namespace

void TQZ_DeviceStatus::ThreadEventReport(uint16_t code, const std::string& text)
{
    Logger.Log("ThreadEventReport: " + text);
    // Errors are handled before anything else, so an error code never reaches the header or status
    // handling below.
    if ((code & ErrorBits) == ErrorBits) {
        host_.AddError(text);
        StatusLine = text;
        return;
    }
    // $7000 itself and the seconds report ($7015) leave the status line alone; the seconds have
    // their own line.
    if (code > FirstStatusCode && code != SecondsCode)
        StatusLine = text;

    // A code below $7000 is a header word. The report thread's current header word is applied, not
    // the code itself. Because LastHeaderWord starts at 65536, which no uint16_t equals, the first
    // header is always applied, and it is applied without messages.
    if (code < FirstStatusCode) {
        if (code != LastHeaderWord && host_.ReportThreadExists())
            HeaderChanged(host_.ReportThreadHeaderWord(), Announce());
        return;
    }
    switch (code) {
    case 0x7000:
    case 0x7002:
    case 0x7003:
    case 0x7004:
    case 0x7040:
        break;
    case SecondsCode:
        SecondsLine = text;
        host_.DataSetMarker("1");
        break;
    case 0x7020:
        if (host_.ReportThreadExists())
            HeaderChanged(host_.ReportThreadHeaderWord(), Announce());
        break;
    case 0x7022:
        host_.DataSuppressNextFrequency();
        break;
    case VersionCode:
        // A shared counter answers every client's question to all of them;
        // only the answers to our own questions are worth a message.
        if (VersionRequests > 0) {
            --VersionRequests;
            host_.AddInfo(text);
        }
        break;
    default: // every other status code
        host_.AddInfo(text);
        break;
    }
}

void TQZ_DeviceStatus::HeaderChanged(uint16_t headerWord, bool announce)
{
    // The host decodes the word; an invalid mode or gate is reported, but the remaining fields are
    // still applied.
    const TQZ_HeaderFields header = host_.DecodeHeader(headerWord);
    if (!header.ModeValid)
        host_.AddError("Device reports invalid mode");
    if (!header.GateValid)
        host_.AddError("Device reports invalid gate");
    // The && order matters: the setter always runs, and only the message depends on announce.
    if (SetIntervalIndex(header.IntervalIndex, header.IntervalMs) && announce)
        host_.AddInfo("Interval setting changed to " + host_.IntervalText());
    if (SetMode(header.Mode) && announce)
        host_.AddInfo("Mode setting changed to " + host_.ModeText());
    // For example, mode 6 with a 10 ms interval gives the warning, and it does so on every header,
    // not only on a change.
    if (header.Mode == RawDataMode && header.IntervalMs > 1)
        host_.AddWarning("Raw data mode only useful with 1 ms interval");
    if (SetScrambler(header.Scrambler) && announce)
        host_.AddInfo("Scrambler setting changed to " + host_.ScramblerText());

    // The counter answers a re-center by restating its unchanged header word.
    if (ReCenterPending && header.HeaderWord == LastHeaderWord) {
        host_.DataReCenter();
        ReCenterPending = false;
        if (announce)
            host_.AddInfo("Phase resetted");
        else
            Logger.Log("Phase resetted");
    }
    // Updated last, because the re-center check above compares with the previous header word.
    LastHeaderWord = header.HeaderWord;
}

bool TQZ_DeviceStatus::SetIntervalIndex(int index, int ms)
{
    Logger.Log("SetIntervalIndex: " + std::to_string(index) + ", ms=" + std::to_string(ms));
    // Compared before storing. An index outside 0..13 is still stored, but it selects no box
    // entry; the ms value is always passed on.
    const bool changed = index != IntervalIndex;
    IntervalIndex = index;
    if (index >= 0 && index < 14)
        host_.SelectInterval(index);
    host_.SetIntervalMs(ms);
    return changed;
}

bool TQZ_DeviceStatus::SetMode(int mode)
{
    // A mode outside 0..6 changes nothing and counts as unchanged.
    if (mode < 0 || mode >= 7)
        return false;
    Logger.Log("SetMode: " + std::to_string(mode));
    const bool changed = mode != Mode;
    Mode = mode;
    host_.SelectMode(mode);

    // The controls follow the entry the box actually shows after the selection, not the requested
    // mode.
    const int entry = host_.SelectedMode();
    host_.ApplyModeControls(ModeControlsFor(entry));
    // Entries 2 and 3 disable the phase-difference graph, so a graph showing it moves to relative
    // frequency; entries 4 and 5 disable both frequency graphs, so phase difference is forced.
    if (entry == 2 || entry == 3) {
        if (host_.GraphQuantity() == TGraphQuantity::PhaDiff)
            host_.SelectGraphQuantity(TGraphQuantity::RelFre);
    } else if (entry == 4 || entry == 5) {
        host_.SelectGraphQuantity(TGraphQuantity::PhaDiff);
    }
    return changed;
}

bool TQZ_DeviceStatus::SetScrambler(int value)
{
    if (value < 0 || value >= 4)
        return false;
    Logger.Log("SetScrambler: " + std::to_string(value));
    bool result;
    // Value 3 is reported as false even when it differs, so no "changed" message is shown. The box
    // gets a "fixed" entry that it can show.
    if (value == FixedScrambler) {
        Logger.LogError("SetScrambler invalid value fixed");
        if (!host_.ScramblerHasFixed())
            host_.AddScramblerFixed();
        result = false;
    } else {
        result = value != Scrambler;
    }
    host_.SelectScrambler(value);
    // Read back from the box, so Scrambler holds what is shown, which ScramblerDropDown later
    // compares with 3.
    Scrambler = host_.SelectedScrambler();
    return result;
}

void TQZ_DeviceStatus::ScramblerDropDown()
{
    // "fixed" is set on the device and cannot be chosen. While the counter
    // reports it, the box keeps showing it (as an entry that cannot be
    // chosen): taking it away would show another setting than the device's.
    if (host_.ScramblerHasFixed() && Scrambler != FixedScrambler)
        host_.RemoveScramblerFixed();
}

TQZ_ModeControls TQZ_DeviceStatus::ModeControlsFor(int entry)
{
    // Log enables left empty here (entry 6 and any unknown entry) keep the checkboxes' current
    // enabled state; the graph buttons default to enabled.
    TQZ_ModeControls c;
    c.PhaseLogCaption = "Phase";
    switch (entry) {
    case 0:
    case 1:
        c.PhaseLogEnabled = c.FrequLogEnabled = c.PhDffLogEnabled = true;
        break;
    case 2:
    case 3:
        c.PhaseLogEnabled = false;
        c.FrequLogEnabled = true;
        c.PhDffLogEnabled = false;
        c.PhaDiffEnabled = false;
        break;
    case 4:
    case 5:
        c.PhaseLogEnabled = false;
        c.FrequLogEnabled = false;
        c.PhDffLogEnabled = true;
        c.RelFreEnabled = false;
        c.AbsFreEnabled = false;
        break;
    default: // raw data: the phase log records the raw values
        c.PhaseLogCaption = "Raw Data";
        break;
    }
    return c;
}

int TQZ_DeviceStatus::ChannelEntryFor(int count, int entries)
{
    // For example, with 25 entries, a count of 7 gives 7, while 25, 30 or -1 give 0.
    return (count < 0 || count >= entries) ? 0 : count;
}
