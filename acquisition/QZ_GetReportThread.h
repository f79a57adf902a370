#pragma once
// The report thread: the program's only acquisition path. While a connection
// is open it waits for the counter's reports, evaluates each header word, lets
// the data object cut measurement reports into channel values on this thread,
// hands selected reports and conditions to the GUI thread (waiting until the
// handler has returned) and sends the commands the GUI thread queues.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "acquisition/QZ_GuiDispatcher.h"
#include "base/CommonTypes.h"
#include "measurement/QZ_Header.h"

class TQZ_DataManagement;
class TQZ_DeviceApi;

class TQZ_GetReportThread {
public:
    /// Event with the thread as sender.
    using TOnNotify = std::function<void(TQZ_GetReportThread& sender)>;
    /// Library result that is not a report: result code and the library's text.
    using TOnResult = std::function<void(int code, const std::string& text)>;
    /// A report for the main window: header code without the overflow bit, full text.
    using TOnReport = std::function<void(uint16_t code, const std::string& text)>;

    /// Stack size of the thread: 4 MiB.
    static constexpr size_t StackSize = 4194304;

    /// Prepares a thread for the data object; nothing runs until Start. The
    /// decimal separator starts as the operating system's. The data object, the
    /// device and the GUI side must outlive the thread unless it was detached.
    TQZ_GetReportThread(TQZ_DataManagement& dataManagement, TQZ_DeviceApi& device,
                        const TQZ_GuiDispatcher& gui);
    virtual ~TQZ_GetReportThread();
    TQZ_GetReportThread(const TQZ_GetReportThread&) = delete;
    TQZ_GetReportThread& operator=(const TQZ_GetReportThread&) = delete;

    // Events, connected before Start and not changed afterwards. Each handler
    // runs on the GUI thread while this thread waits for it.
    TQZ_OnText OnErrorText; ///< exception texts of the thread
    TOnResult OnResult;     ///< results 0, 3, 4, 7, 9 of the library
    TOnNotify OnOverflow;   ///< start of a run of reports with the overflow bit
    TOnReport OnReport;     ///< a report selected for the main window
    TOnNotify OnInfo;       ///< informational (the gate interval of slow reports)
    TOnNotify OnTerminate;  ///< the body has ended; the thread frees itself right after

    /// Starts the thread with a stack of StackSize. From here on the thread
    /// owns itself and frees itself when its body has ended (after
    /// OnTerminate). The pointer returned stays valid until OnTerminate has
    /// run or Detach was called. Throws std::system_error when no thread can
    /// be created.
    static TQZ_GetReportThread* Start(std::unique_ptr<TQZ_GetReportThread> thread);

    /// Queues a command for the device (GUI thread); empty commands are ignored.
    void AddCmd(std::string_view command);
    /// Whether the counter drops the reports not yet fetched on a clear-buffer
    /// command (a counter does; a replayed recording goes on where it was).
    /// Set before Start.
    bool ClearBufferDropsReports = true;
    /// The decimal separator handed to the library with every report request.
    void SetDecimalSeparator(char separator);
    /// True when a report with text arrived since the last call.
    bool TakeNewData();
    /// Asks the loop to end; it does so after the library call in progress returns.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    /// Header word (bit 15 clear) of the last decoded header; -1 before the first.
    int CurrentHeaderWord() const { return currentHeaderWord_.load(); }
    /// The header word as 16 bits (read while the thread waits for OnReport).
    uint16_t HeaderWord() const { return static_cast<uint16_t>(currentHeaderWord_.load()); }

    /// Cuts the thread loose (GUI thread): no event reaches the GUI any more,
    /// OnTerminate included, and the data object is never used again. Waits
    /// only for a data object call in progress, never for a GUI hand-over, so
    /// it may be called from inside one of the thread's own handlers. After
    /// it returns the data object may be freed; the thread ends by itself
    /// once its library call returns.
    void Detach();

    /// Ends a running thread the way the main window must before it reopens or
    /// closes a connection: Terminate; up to rounds times, while reportThread
    /// is set, log a wait line and wait up to step while processEvents lets the
    /// GUI thread run pending hand-overs (the OnTerminate handler clears
    /// reportThread); if it is still set, log the failure, Detach and clear
    /// reportThread. Call on the GUI thread.
    static void TerminateAndWait(TQZ_GetReportThread*& reportThread,
                                 const std::function<void()>& processEvents, int rounds = 5,
                                 std::chrono::milliseconds step = std::chrono::milliseconds(200));

    /// Number of thread objects alive, detached ones included.
    static int LiveCount();
    /// Waits until every thread object has freed itself; false on timeout. For
    /// the end of the program, after the connection is closed.
    static bool WaitForAllEnded(std::chrono::milliseconds timeout);

protected:
    /// The thread body: the report loop.
    virtual void Execute();
    /// Hooks of the block reports; this class raises EQZ_Exception in both.
    virtual void StartBlock(const std::string& text);
    virtual void StopBlock();
    /// Measurement report: extraction by the data object, then the gate interval.
    virtual void HandleData(const std::string& report);
    /// Raw-data report: the same with the raw extraction.
    virtual void HandleRawData(const std::string& report);

    /// Runs use with the data object unless the thread was detached; false
    /// when it was skipped. Detach waits for a use in progress.
    bool UseDataManagement(const std::function<void(TQZ_DataManagement&)>& use);

    void PostErrorText(const std::string& text);
    void PostResult(int code, const std::string& text);
    void PostOverflow(const std::string& text);
    void PostReport(uint16_t word, const std::string& report);
    void PostInfo(const std::string& text);

    /// Gate interval of the current header in seconds, set after each extraction.
    double RemainTime() const { return remainTime_; }

private:
    static void* ThreadMain(void* self);
    /// Handles a result code; false when the loop must end.
    bool EvaluateResult(int result, const std::string& report);
    /// Sends the oldest queued command; false when the loop must end.
    bool SendNextCommand();
    void ReportAuswerten(const std::string& report);
    void EvaluateCode(const std::string& report, const std::string& body, bool& post);
    void DecodeNewHeader(int word);
    void HandleExtracted(const std::string& report, bool raw);
    void EndOnError();
    /// Hands call to the GUI thread and waits, unless detached.
    void HandOver(const std::function<void()>& call);

    // Tells this thread from a later one that the allocator put at the same address.
    const uint64_t serial_;
    std::mutex lock_; // guards newData_ and commandQueue_
    TQZ_DataManagement& dataManagement_;
    TQZ_DeviceApi& device_;
    TQZ_GuiDispatcher gui_;
    std::atomic<char> decimalSeparator_;
    std::deque<std::string> commandQueue_;
    bool newData_ = false;
    std::atomic<bool> terminated_{false};

    // Report evaluation state, used on the thread only.
    static constexpr int FlushCheckReports = 256;
    int sinceFlushCheck_ = 0;
    int overflowRun_ = 0;
    double remainTime_ = 0;
    uint8_t lastExtraByte_ = 0;
    int code_ = 0;
    std::atomic<int> currentHeaderWord_{-1};
    int shownHeaderWord_ = -1; // header word of the last data or header report posted
    int lastCode_ = -1;
    bool repeatLogged_ = false;
    std::unique_ptr<TQZHeader> header_;
    bool inBlock_ = false;

    // Detaching: useLock_ is held for every call into the data object, so
    // Detach can wait for the one in progress; the stop source cancels a GUI
    // hand-over that has not started.
    std::mutex useLock_;
    bool detached_ = false;
    std::stop_source detachSource_;
};
