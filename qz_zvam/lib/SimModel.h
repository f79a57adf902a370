#pragma once
// The simulated counter without time: its settings (the header word), its
// channels and digital-input cards, and the text of each kind of report.
// TSimDevice paces it and feeds it commands.

#include "PowerLawNoise.h"
#include "Prng.h"
#include "SimChannel.h"
#include "SimConfig.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qzsim {

class TSimModel {
public:
    explicit TSimModel(const TSimConfig& cfg);

    const TSimConfig& Config() const { return cfg_; }

    /// Header word of the data reports (overflow bit clear).
    unsigned HeaderWord() const;
    int64_t GateMilliseconds() const { return GateMs(gateIndex_); }
    int Mode() const { return mode_; }

    void SetGateIndex(int index) { gateIndex_ = index; }
    void SetMode(int mode) { mode_ = mode; }
    void SetScrambler(int value) { scrambler_ = value; }
    /// 0 = all channels of the device; more than the device has means all.
    void SelectChannels(int count);

    /// Runs the model over gates gate intervals (more than 1 after lost reports).
    /// Returns true when a digital input changed.
    bool Advance(int64_t gates);

    /// The data report of the current state.
    void AppendDataReport(std::string& out, char sep, bool overflow) const;
    /// "7100" with one record per digital-input card.
    void AppendFdiReport(std::string& out) const;
    /// A measurement report with one record too many.
    void AppendTooLongReport(std::string& out, char sep) const;

    /// Milliseconds of device time since the start.
    int64_t DeviceMs() const { return deviceMs_; }

    const TSimChannel& Channel(int index) const { return channels_[static_cast<size_t>(index)]; }

private:
    void AppendValue(std::string& out, int k, char sep) const;
    void AppendRaw(std::string& out, int k) const;

    TSimConfig cfg_;
    TPrng prng_;
    std::array<TSimChannel, MaxChannels> channels_{};
    /// Per channel, only where power-law noise is set; each has its own
    /// generator so one channel's noise does not change another's.
    std::array<std::optional<TPowerLawNoise>, MaxChannels> powerLaw_{};
    std::array<uint32_t, MaxFdiCards> fdi_{};
    int gateIndex_;
    int mode_;
    int scrambler_;
    int selected_;
    int64_t deviceMs_ = 0;
};

} // namespace qzsim
