#pragma once
// Replay of a recorded report file (FILE:<path>): one report per line, as
// ZV_GetReport returned them. Paced by the gate interval of the data
// reports' header words, or as fast as asked (pace=max); at the end result 7,
// or the file again from its start (loop=on).

#include "Device.h"
#include "SimConfig.h"

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace qzsim {

class TReplayDevice final : public TDevice {
public:
    /// Opens the file; error is set and IsOpen() false when it cannot be read.
    TReplayDevice(const std::string& path, EPace pace, bool loop);

    bool IsOpen() const { return open_; }
    const std::string& OpenError() const { return openError_; }

    int GetReport(char sep, std::string& text) override;
    int SendCommand(const std::string& bytes, std::string& error) override;
    void Close() override;
    bool IsFile() const override { return true; }

private:
    /// Longest line taken from a file; a longer one is cut (no report is that long).
    static constexpr size_t MaxLine = 4096;

    bool ReadLine(std::string& line);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::ifstream in_;
    std::string path_;
    EPace pace_;
    bool loop_;
    bool open_ = false;
    bool closed_ = false;
    bool ended_ = false;
    std::string openError_;
    TClock::time_point nextDue_;
    uint64_t lineNumber_ = 0;
    bool wrapped_ = false; // the wrap was told; firstLine_ comes next
    std::string firstLine_;
};

} // namespace qzsim
