#pragma once
// Stand-ins for the report thread's surroundings: a GUI thread that runs
// hand-overs when the test says so, a device that plays a script of results,
// a data object that records what reached it, and the debug log as lines.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/QZ_GuiDispatcher.h"
#include "tests/support/NullDeviceApi.h"
#include "measurement/QZ_DataManagement.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

/// The test's own thread plays the GUI thread: hand-overs wait in a queue
/// until ProcessEvents runs them.
class TFakeGui {
public:
    TFakeGui();
    ~TFakeGui();
    const TQZ_GuiDispatcher& Dispatcher() const { return dispatcher_; }
    /// Runs the calls queued so far, in order; returns how many ran.
    int ProcessEvents();
    /// Processes events until done() holds; false after the timeout.
    bool ProcessUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Calls waiting in the queue.
    size_t Pending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    TQZ_GuiDispatcher dispatcher_;
};

/// One answer of the scripted device. Result ThrowResult makes GetReport throw.
struct TStep {
    int result = 1;
    std::string text;
};
inline constexpr int ThrowResult = -1;

class TFakeDevice : public TNullDeviceApi {
public:
    /// Appends answers to the script.
    void Push(const std::vector<TStep>& steps);
    /// When set, answers GetReport once the script is used up (endless reports).
    void SetGenerator(std::function<TStep()> generator);
    /// True once the script is used up and the thread asked again (so the
    /// last scripted answer has been evaluated completely).
    bool ScriptDone();
    /// Every call in order: "R" for GetReport, "C" + hex for SendCommand.
    std::vector<std::string> Calls();
    /// The escaped commands received, in order.
    std::vector<std::string> Sent();
    std::vector<char> Separators();

    std::atomic<bool> fileDevice{false};
    std::atomic<int> sendResult{1};
    std::atomic<bool> sendThrows{false};

    int GetReport(char decimalSeparator, std::string& report) override;
    int SendCommand(const std::string& escapedCommand, std::string& errorText) override;
    bool IsFileDevice() override { return fileDevice.load(); }

    std::string DllVersion() override { return "fake"; }

private:
    std::mutex mutex_;
    std::deque<TStep> script_;
    std::function<TStep()> generator_;
    bool askedAfterScript_ = false;
    bool recordCalls_ = true;
    std::vector<std::string> calls_;
    std::vector<std::string> sent_;
    std::vector<char> separators_;
};

/// A data object that records the calls of the report thread. Once Free()
/// was called, any further use counts as a use after free.
class TRecordingData : public TQZ_DataManagement {
public:
    int32_t GetMaxKanal() override { return 24; }
    void AddValueString(std::string_view, int32_t) override { Touch(); }
    void AddRawData(std::string_view, int32_t) override { Touch("Raw"); }
    bool BeginReport(std::string_view report) override;
    bool AddFDIData(std::string_view report) override;
    void ReSync(std::string_view text) override;
    void SuppressNextFrequency(TQZ_Break cause) override;
    void ReportsDiscarded() override { Touch("Discarded"); }

    /// Recorded calls: "Begin <report>", "Raw", "FDI <report>", "ReSync <text>", "Suppress" (with the
    /// cause when it is another than a plain suppression), "Discarded".
    std::vector<std::string> Calls();
    /// Stop recording texts (long runs); counting goes on.
    void CountOnly() { countOnly_ = true; }
    void Free() { freed_ = true; }
    /// Runs at the start of every report (on the report thread).
    std::function<void()> onBegin;
    int UsesAfterFree() const { return usesAfterFree_.load(); }
    int Uses() const { return uses_.load(); }

private:
    void Touch(const std::string& call = {});
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::atomic<bool> countOnly_{false};
    std::atomic<bool> freed_{false};
    std::atomic<int> usesAfterFree_{0};
    std::atomic<int> uses_{0};
};

/// Opens the debug log in a temporary folder for the test's lifetime.
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    /// The texts of the lines written so far (time and thread columns cut off).
    std::vector<std::string> Lines();
    /// How many lines equal text.
    int Count(const std::string& text);
    /// How many lines start with prefix.
    int CountPrefix(const std::string& prefix);

private:
    TempDir dir_;
    std::string path_;
};

/// A measurement report of the given header with channels value records.
std::string DataReport(const std::string& header, int channels = 2);
/// A raw-data report with channels items.
std::string RawReport(const std::string& header, int channels = 2);

} // namespace zvtest
