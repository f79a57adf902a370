#include "measurement/QZ_Continuity.h"

#include <cctype>

std::string_view BreakText(TQZ_Break cause)
{
    switch (cause) {
    case TQZ_Break::None:
        return "continuous";
    case TQZ_Break::FirstReport:
        return "first report";
    case TQZ_Break::ClearBuffer:
        return "clear buffer";
    case TQZ_Break::Overflow:
        return "overflow";
    case TQZ_Break::OverflowRunEnd:
        return "end of an overflow run";
    case TQZ_Break::ModeChange:
        return "mode change";
    case TQZ_Break::GateChange:
        return "gate change";
    case TQZ_Break::ChannelCount:
        return "channel count change";
    case TQZ_Break::ReSync:
        return "re-sync";
    case TQZ_Break::Reconnect:
        return "reconnect";
    case TQZ_Break::ReplayWrap:
        return "replay wrap";
    case TQZ_Break::PhaseStep:
        return "phase step";
    case TQZ_Break::Suppressed:
        return "suppressed";
    case TQZ_Break::TransferError:
        return "transfer error";
    }
    return "unknown";
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

TQZ_Break BreakOfSuppressReport(std::string_view payload)
{
    while (!payload.empty() && static_cast<unsigned char>(payload.front()) <= ' ')
        payload.remove_prefix(1);
    if (StartsWithNoCase(payload, SuppressClearBufferText))
        return TQZ_Break::ClearBuffer;
    if (StartsWithNoCase(payload, SuppressReplayWrapText))
        return TQZ_Break::ReplayWrap;
    return TQZ_Break::Suppressed;
}
