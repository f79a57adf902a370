/*
 * Fakes for the report thread's tests: a GUI thread whose queue the test drains itself, a device
 * that answers from a script or a generator and records every call, a data object that records and
 * counts its uses, and a log capture that reads back what the logger wrote. The device and data
 * object are called from the report thread and read by the test thread, so each guards its records
 * with a mutex and returns copies. TLogCapture redirects the shared logger for its lifetime, so
 * only one should be alive at a time.
 */
#include "ReportThreadFakes.h"

#include <thread>

#include "diagnostics/LogUnit.h"
#include "base/CommonTypes.h"

namespace zvtest {

TFakeGui::TFakeGui()
    : dispatcher_([this](std::function<void()> call) {
          std::lock_guard lock(mutex_);
          queue_.push_back(std::move(call));
      })
{
}

TFakeGui::~TFakeGui()
{
    // Shutting down first releases any worker still blocked in RunBlocking before the queue it
    // waits on is destroyed.
    dispatcher_.Shutdown();
}

int TFakeGui::ProcessEvents()
{
    int ran = 0;
    // Only what was queued before this call: a handler that queues more
    // (or waits for the GUI itself) must not keep us here for ever.
    size_t count;
    {
        std::lock_guard lock(mutex_);
        count = queue_.size();
    }
    for (; count > 0; --count) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                break;
            // The lock is released before the call runs, so a handler can post again or wait on
            // the dispatcher without a deadlock.
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        call();
        ++ran;
    }
    return ran;
}

// Drains the queue and checks done in turn, pausing 200 microseconds between rounds, until done
// holds or the timeout has passed; done is always checked once more after the last drain.
bool TFakeGui::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

size_t TFakeGui::Pending()
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void TFakeDevice::Push(const std::vector<TStep>& steps)
{
    std::lock_guard lock(mutex_);
    script_.insert(script_.end(), steps.begin(), steps.end());
    // New steps mean the thread has not yet asked past the end of the script.
    askedAfterScript_ = false;
}

void TFakeDevice::SetGenerator(std::function<TStep()> generator)
{
    std::lock_guard lock(mutex_);
    generator_ = std::move(generator);
    recordCalls_ = false; // endless runs would record without end
}

// True only once the script is empty and the thread has asked again after it, so the last scripted
// step has been fully handled.
bool TFakeDevice::ScriptDone()
{
    std::lock_guard lock(mutex_);
    return script_.empty() && askedAfterScript_;
}

std::vector<std::string> TFakeDevice::Calls()
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> TFakeDevice::Sent()
{
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<char> TFakeDevice::Separators()
{
    std::lock_guard lock(mutex_);
    return separators_;
}

int TFakeDevice::GetReport(char decimalSeparator, std::string& report)
{
    // With neither script nor generator the answer is result 2 with no text.
    TStep step{2, {}};
    {
        std::lock_guard lock(mutex_);
        if (recordCalls_) {
            calls_.push_back("R");
            separators_.push_back(decimalSeparator);
        }
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        } else if (generator_) {
            step = generator_();
        } else {
            askedAfterScript_ = true;
        }
    }
    // The pause is outside the lock so the test thread can push steps meanwhile.
    if (step.result == 2 && step.text.empty())
        // Like the library's idle answer, but quicker.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (step.result == ThrowResult)
        throw std::runtime_error(step.text);
    report = step.text;
    return step.result;
}

// The command is recorded as sent before a throw, so a command that throws still shows in Sent;
// errorText is always set, whatever the result.
int TFakeDevice::SendCommand(const std::string& escapedCommand, std::string& errorText)
{
    {
        std::lock_guard lock(mutex_);
        if (recordCalls_)
            calls_.push_back("C" + HexText(escapedCommand));
        sent_.push_back(escapedCommand);
    }
    if (sendThrows.load())
        throw EQZ_Exception("send failed");
    errorText = "refused";
    return sendResult.load();
}

bool TRecordingData::BeginReport(std::string_view report)
{
    Touch("Begin " + std::string(report));
    if (onBegin)
        onBegin();
    return true;
}

bool TRecordingData::AddFDIData(std::string_view report)
{
    Touch("FDI " + std::string(report));
    return true;
}

void TRecordingData::ReSync(std::string_view text)
{
    Touch("ReSync " + std::string(text));
    TQZ_DataManagement::ReSync(text);
}

void TRecordingData::SuppressNextFrequency(TQZ_Break cause)
{
    Touch(cause == TQZ_Break::Suppressed ? std::string("Suppress")
                                         : "Suppress " + std::string(BreakText(cause)));
    TQZ_DataManagement::SuppressNextFrequency(cause);
}

std::vector<std::string> TRecordingData::Calls()
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Uses are counted even in count-only mode, and a use after Free is counted separately, which is
// what the detach tests check.
void TRecordingData::Touch(const std::string& call)
{
    ++uses_;
    if (freed_.load())
        ++usesAfterFree_;
    if (call.empty() || countOnly_.load())
        return;
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

// Points the shared logger at a file in the capture's own directory.
TLogCapture::TLogCapture() : path_(dir_.File("debug.txt"))
{
    Logger.SetFileName(path_);
}

TLogCapture::~TLogCapture()
{
    Logger.SetFileName("");
}

std::vector<std::string> TLogCapture::Lines()
{
    std::vector<std::string> lines;
    const std::string bytes = ReadFile(path_);
    size_t start = 0;
    // Lines end with CRLF, and a last line without one is taken to the end of the text.
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        // The first 22 characters of each line are dropped so that tests can compare the message
        // alone; shorter lines are skipped.
        if (line.size() >= 22)
            lines.push_back(line.substr(22));
        start = end + 2;
    }
    return lines;
}

int TLogCapture::Count(const std::string& text)
{
    int n = 0;
    for (const std::string& line : Lines())
        n += line == text;
    return n;
}

int TLogCapture::CountPrefix(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : Lines())
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

std::string DataReport(const std::string& header, int channels)
{
    std::string report = header;
    for (int k = 1; k <= channels; ++k)
        report += ";" + std::string(16, ' ') + "1.00000000"; // 26 characters each
    return report;
}

// Each channel adds three fields, as in RAW data reports.
std::string RawReport(const std::string& header, int channels)
{
    std::string report = header;
    for (int k = 1; k <= channels; ++k)
        report += "; 0001;0002;0003";
    return report;
}

} // namespace zvtest
