#pragma once
// The main window's side of acquisition: it starts and ends the session's
// report thread for each open connection and handles the thread's events,
// which run on the GUI thread while the thread waits.

#include <cstdint>
#include <functional>
#include <string>

class TZVAM_Session;
struct TMainContext;

class TReportThreadLink {
public:
    TReportThreadLink(TMainContext& context, TZVAM_Session& session);
    ~TReportThreadLink();

    /// Starts the report thread; ClearDropsReports tells whether the counter
    /// drops what was not yet fetched on a clear-buffer command.
    void StartThread(bool ClearDropsReports = true);
    void TerminateReportThread();
    void ThreadEventError(const std::string& text);
    void ThreadEventResult(int code, const std::string& text);
    void ThreadEventOverflow();

    bool Exists() const;
    uint16_t HeaderWord() const;
    bool TakeNewData();
    void AddCmd(const std::string& command);
    void SetDecimalSeparator(char separator);
    /// Refuses further hand-overs (the window is closing).
    void Shutdown();
    /// A thread event's handler runs, or the window waits for the thread to
    /// end; either may process events, so closing has to wait until it is over.
    bool Busy() const { return busy_ > 0; }

    // Set by the window: where the thread's events lead.
    std::function<void(uint16_t, const std::string&)> OnReport;
    std::function<void()> OpenDevice;
    /// The connection was lost (before OpenDevice), or acquisition ended for good.
    std::function<void(const std::string&)> ConnectionLost;
    std::function<void(const std::string&)> AcquisitionStopped;
    std::function<void()> ForgetConnection;
    std::function<void()> CountOverflow;

private:
    /// Runs an event handler; an exception gets the default report.
    void Guard(const std::function<void()>& handler);

    TMainContext& ctx_;
    TZVAM_Session& session_;
    int busy_ = 0;
};
