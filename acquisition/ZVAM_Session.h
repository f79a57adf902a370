#pragma once
// The headless acquisition session: it owns the data object, the live
// stability analysis and the report thread of the open connection, and wires
// them together. Front ends control acquisition only through it and show what
// it holds; it includes no widget and is tested without one.
//
// Threads: the session lives on the GUI thread. The report thread it starts
// stores each report in the data object and hands the record to the data
// object's receivers (log files, TCP report log, live analysis) outside the
// data lock. The data object's events reach the front end on the GUI thread
// through the dispatcher, queued and in the order raised; the thread's own
// events (results, errors, selected reports) are blocking hand-overs.

#include "acquisition/QZ_GetReportThread.h"
#include "acquisition/QZ_GuiDispatcher.h"
#include "analysis/LiveStability.h"
#include "measurement/ZVM_DataManagement.h"

#include <functional>
#include <memory>

class TQZ_DeviceApi;

class TZVAM_Session {
public:
    /// The thread's events, each run on the GUI thread while it waits.
    struct TThreadEvents {
        TQZ_OnText OnError;                      ///< exception texts
        TQZ_GetReportThread::TOnResult OnResult; ///< library results 0, 3, 4, 7, 9
        std::function<void()> OnOverflow;        ///< start of an overflow run
        TQZ_GetReportThread::TOnReport OnReport; ///< a report for the front end
        std::function<void()> OnTerminated;      ///< the thread has ended
    };

    /// gui must be made on the GUI thread; device must outlive the session.
    TZVAM_Session(TQZ_DeviceApi& device, TQZ_GuiDispatcher gui);
    ~TZVAM_Session();
    TZVAM_Session(const TZVAM_Session&) = delete;
    TZVAM_Session& operator=(const TZVAM_Session&) = delete;

    TZVM_DataManagement& Data() { return *data_; }
    TLiveStability& Live() { return *live_; }

    /// Where the data object's events go (GUI thread, queued, in order).
    void SetDataEvents(TQZ_OnText onError, TQZ_OnInt onChannelCount, TQZ_OnInt onFDICount);
    void SetThreadEvents(TThreadEvents events);

    /// Starts the report thread of a newly opened connection (ending one that
    /// runs first). clearDropsReports: whether a clear-buffer command drops
    /// the reports not yet fetched (a counter does, a replay does not). The
    /// new connection's first report does not continue the old one's.
    void Start(bool clearDropsReports, char decimalSeparator);
    /// Ends the report thread within about a second (processEvents lets the
    /// GUI thread run its pending hand-overs meanwhile); detaches it after.
    void Stop(const std::function<void()>& processEvents);
    bool Running() const { return thread_ != nullptr; }
    /// The thread's current header word (0 without a thread).
    uint16_t HeaderWord() const;
    /// A report arrived since the last call.
    bool TakeNewData();
    void AddCmd(const std::string& command);
    void SetDecimalSeparator(char separator);
    /// Queues a call to the GUI thread.
    void Post(std::function<void()> call) { gui_.Post(std::move(call)); }

    /// The front end is going away: no event reaches it any more; the data
    /// object's errors go to the debug log only. The data object stays until
    /// the session is freed.
    void Shutdown();

private:
    TQZ_DeviceApi& device_;
    TQZ_GuiDispatcher gui_;
    // The live analysis outlives the data object that feeds it.
    std::unique_ptr<TLiveStability> live_;
    std::unique_ptr<TZVM_DataManagement> data_;
    TThreadEvents events_;
    TQZ_GetReportThread* thread_ = nullptr;
};
