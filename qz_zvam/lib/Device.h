#pragma once
// One open connection of the library: a simulated counter, a replayed file
// or a network peer. The C functions drive it; servers share it.

#include <chrono>
#include <cstdint>
#include <string>

namespace qzsim {

/// Result codes of ZV_GetReport.
enum EResult : int {
    ResultNotice = 0, ///< a message, no report
    ResultReport = 1,
    ResultIdle = 2, ///< nothing due yet; call again
    ResultLost = 3,
    ResultLost4 = 4,
    ResultEnd = 7, ///< end of a recorded file (or a device notice)
    ResultFatal = 9,
};

using TClock = std::chrono::steady_clock;

/// Longest wait inside one ZV_GetReport, so the caller notices a stop
/// request soon (the program waits for its report thread when it closes)
/// and sends the commands it queued meanwhile.
inline constexpr std::chrono::milliseconds MaxReportWait{25};

class TDevice {
public:
    virtual ~TDevice() = default;

    /// Next report or condition; waits at most MaxReportWait. text receives
    /// the report or message (empty for none). sep is the decimal separator
    /// for the report's numbers.
    virtual int GetReport(char sep, std::string& text) = 0;

    /// Unescaped command bytes. 1 = accepted; otherwise error is set.
    virtual int SendCommand(const std::string& bytes, std::string& error) = 0;

    /// The same for a client of the local RPC server (client: its number,
    /// never 0 and never reused). A device that queues replies to commands
    /// may refuse the command while too many of them are still waiting;
    /// error then starts with "busy: ".
    virtual int SendClientCommand(const std::string& bytes, uint64_t client, std::string& error)
    {
        (void)client;
        return SendCommand(bytes, error);
    }

    /// Ends the connection and wakes a GetReport waiting on another thread.
    /// Safe to call from any thread, more than once.
    virtual void Close() = 0;

    virtual bool IsFile() const { return false; }
};

} // namespace qzsim
