#pragma once
// A simulated local counter: the model, paced by the monotonic clock (or as
// fast as the caller asks), with its status replies and injected faults.

#include "Device.h"
#include "FaultPlan.h"
#include "SimModel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace qzsim {

class TSimDevice final : public TDevice {
public:
    explicit TSimDevice(const TSimConfig& cfg);

    int GetReport(char sep, std::string& text) override;
    int SendCommand(const std::string& bytes, std::string& error) override;
    void Close() override;

    /// Reports the device has lost because nobody fetched them in time.
    uint64_t LostReports() const;

private:
    /// Data reports a real device could hold before it drops and flags overflow.
    static constexpr int64_t MaxBacklog = 1000;
    static constexpr std::chrono::milliseconds BurstPeriod{10};

    /// Result of an injected fault due as report n, or -1 when none is due.
    int InjectFault(uint64_t n, char sep, std::string& text);
    /// True when the next data report is due; otherwise wakeAt is when it will be.
    bool DataDue(TClock::time_point now, TClock::time_point& wakeAt);
    void MakeDataReport(char sep, std::string& text);
    void Rebase(TClock::time_point now);
    void Push(std::string report) { pending_.push_back(std::move(report)); }
    std::string VersionText() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    TSimModel model_;
    TFaultPlan faults_;
    std::deque<std::string> pending_; ///< status reports due before the next data report
    bool closed_ = false;
    int deadResult_ = 0;              ///< a lost or fatal result repeated from then on
    std::string deadText_;
    uint64_t results_ = 0;            ///< results handed out, idle ones not counted
    int64_t overflowLeft_ = 0;
    uint64_t lost_ = 0;
    bool firstData_ = true;
    int64_t lastSecond_ = 0;
    TClock::time_point epoch_;        ///< start of the current run of equal gates
    int64_t gatesSinceEpoch_ = 0;     ///< data reports made since epoch_
};

} // namespace qzsim
