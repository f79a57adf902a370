/*
 * Keeps the counter's state without any notion of wall time: the constructor draws each channel's
 * offset and starting phase and each digital-input card's bits from the seeded generator, Advance
 * moves all of it forward by whole gate intervals, and the Append functions render the current
 * state as report text in the form the mode selects. Same seed and settings give the same draws in
 * the same order, so runs repeat exactly. Callers advance first and then append, so a report shows
 * the state at the end of the gates just run.
 */
#include "SimModel.h"

#include "ReportFormatter.h"

#include <algorithm>
#include <cmath>

namespace qzsim {
namespace {

/// Noise of the averaging modes (1, 3, 5) relative to the plain ones.
constexpr double AverageNoiseFactor = 0.3;
/// Mean time between changes of one card's inputs.
constexpr double FdiChangeMs = 2000.0;
/// Counter words of the raw-data items.
constexpr int64_t T1Range = 131072;        // 17 bits
constexpr double TimeUnitsPerSecond = 1e7; // T2 counts 100 ns
constexpr double T3Steps = 8192.0;

} // namespace

TSimModel::TSimModel(const TSimConfig& cfg)
    : cfg_(cfg), prng_(cfg.seed), gateIndex_(cfg.gateIndex), mode_(cfg.mode), scrambler_(cfg.scrambler),
      selected_(cfg.channels)
{
    for (int k = 0; k < MaxChannels; ++k) {
        TSimChannel& ch = channels_[static_cast<size_t>(k)];
        const TChannelConfig& cc = cfg.channel[static_cast<size_t>(k)];
        ch.nominalHz = static_cast<int64_t>(cc.nominalHz);
        // Offsets drawn log-uniformly from 1e-12 .. 1e-8 with a random sign.
        const double drawn = std::pow(10.0, -12.0 + 4.0 * prng_.Uniform()) * (prng_.Below(2) ? 1.0 : -1.0);
        // The draw above happens even when an offset is given, so the phase draws after it come
        // out the same either way.
        ch.offset = cc.offsetSet ? cc.offset : drawn;
        ch.phaseWhole = prng_.Below(1'000'000);
        ch.phaseFrac = prng_.Uniform();
        // A channel gets a power-law generator only if some level is above zero; its seed mixes
        // the device seed with the channel number, so it does not consume draws from prng_.
        if (std::any_of(cc.powerLaw.begin(), cc.powerLaw.end(), [](double v) { return v > 0.0; }))
            powerLaw_[static_cast<size_t>(k)].emplace(cc.powerLaw,
                                                      cfg.seed ^ (0xD1B54A32D192ED03ULL * (k + 1)));
    }
    for (auto& card : fdi_)
        card = static_cast<uint32_t>(prng_.Next());
}

unsigned TSimModel::HeaderWord() const
{
    // Mode sits from bit 12, gate index in bits 8..11, scrambler from bit 4; e.g. mode 2, gate 9,
    // scrambler 1 gives 0x2910, while gate 14 stores 1 in bits 8..11 plus the 0x2 flag, giving
    // 0x0102 with mode and scrambler 0.
    unsigned word = static_cast<unsigned>(mode_) << 12 | static_cast<unsigned>(scrambler_) << 4;
    if (gateIndex_ <= 13)
        word |= static_cast<unsigned>(gateIndex_) << 8;
    else
        word |= static_cast<unsigned>(gateIndex_ - 13) << 8 | 0x2; // extended range
    return word;
}

void TSimModel::SelectChannels(int count)
{
    // With a 8-channel device, 0 or 30 select 8 and 3 selects 3.
    selected_ = (count <= 0 || count > cfg_.channels) ? cfg_.channels : count;
}

bool TSimModel::Advance(int64_t gates)
{
    const int64_t gateMs = GateMilliseconds() * gates;
    // The walk scales with the square root of elapsed seconds: walkNoise 2e-12 over four 1 s gates
    // gives a step of 4e-12.
    const double walkStep = cfg_.walkNoise * std::sqrt(static_cast<double>(gateMs) * 1e-3);
    // Only modes 1, 3 and 5 are odd and below 6, so only they get the reduced noise.
    const double noise = cfg_.phaseNoise * ((mode_ & 1) && mode_ < 6 ? AverageNoiseFactor : 1.0);
    for (int k = 0; k < cfg_.channels; ++k) {
        TSimChannel& ch = channels_[static_cast<size_t>(k)];
        double extraPeriods = 0.0, extraNoise = 0.0;
        if (auto& powerLaw = powerLaw_[static_cast<size_t>(k)]) {
            powerLaw->SetInterval(static_cast<double>(GateMilliseconds()) * 1e-3);
            powerLaw->Advance(gates);
            extraPeriods = powerLaw->FrequencyStep() * static_cast<double>(ch.nominalHz);
            extraNoise = powerLaw->PhaseNoise() * static_cast<double>(ch.nominalHz);
        }
        ch.Advance(gateMs, walkStep, noise, prng_, extraPeriods, extraNoise);
    }
    deviceMs_ += gateMs;

    bool changed = false;
    // Capped at 1, so gates of 2 s or longer flip one random bit on every card each call; a 1 s
    // gate gives each card a 0.5 chance.
    const double changeChance = std::min(1.0, static_cast<double>(gateMs) / FdiChangeMs);
    for (int c = 0; c < cfg_.fdiCards; ++c)
        if (prng_.Uniform() < changeChance) {
            fdi_[static_cast<size_t>(c)] ^= 1u << prng_.Below(32);
            changed = true;
        }
    return changed;
}

void TSimModel::AppendValue(std::string& out, int k, char sep) const
{
    const TSimChannel& ch = channels_[static_cast<size_t>(k)];
    switch (mode_) {
    case 2:
    case 3: {
        // What the counter measured over the gate: the phase advance between
        // two readings (noise included) divided by the gate time, in kHz.
        const double gateMs = static_cast<double>(GateMilliseconds());
        // Periods per millisecond are kHz; the whole part is the nominal frequency in kHz, e.g.
        // 10000 for 10 MHz.
        AppendKiloHertz(out, ch.nominalHz / 1000, (ch.lastFracInc + ch.noise - ch.lastNoise) / gateMs, sep);
        break;
    }
    case 4:
    case 5: {
        // Differences against channel 0, noise on both sides, so channel 1 itself always reads
        // zero in these modes.
        const TSimChannel& ref = channels_[0];
        AppendPeriods(out, ch.phaseWhole - ref.phaseWhole,
                      (ch.phaseFrac + ch.noise) - (ref.phaseFrac + ref.noise), sep);
        break;
    }
    default:
        AppendPeriods(out, ch.phaseWhole, ch.phaseFrac + ch.noise, sep);
    }
}

void TSimModel::AppendRaw(std::string& out, int k) const
{
    // The counter latches the count of the first input edge after the gate
    // (T1, 17 bits) and the time from the gate to that edge (T2 in 100 ns,
    // T3 in 1/8192 of that), so phase = T1 - (T2 - T3 / 8192) * f / 10^7.
    const TSimChannel& ch = channels_[static_cast<size_t>(k)];
    double frac = ch.phaseFrac + ch.noise;
    int64_t whole = ch.phaseWhole;
    // Moves the integer part of the noisy phase into whole: frac 1.3 gives whole+1 and 0.3, frac
    // -0.2 gives whole-1 and 0.8.
    const double fl = std::floor(frac);
    whole += static_cast<int64_t>(fl);
    frac -= fl;
    // The next edge is (1 - frac) periods away; at 10 MHz with frac 0.25 that is 0.75 units, so t2
    // = 1 and t3 = 2048.
    const double units = (1.0 - frac) / ch.Hz() * TimeUnitsPerSecond;
    auto t2 = static_cast<int64_t>(std::ceil(units));
    auto t3 = static_cast<int64_t>(std::llround((static_cast<double>(t2) - units) * T3Steps));
    // Rounding t3 can reach 8192 when t2 is almost a whole unit above units; carrying it back
    // keeps t3 within 13 bits.
    if (t3 >= static_cast<int64_t>(T3Steps)) {
        t3 = 0;
        --t2;
    }
    // Wraps the count of the next edge into 0..131071 even for negative phase: whole = -1 gives 0.
    const int64_t t1 = ((whole + 1) % T1Range + T1Range) % T1Range;
    // T2's word holds t2's low 13 bits with t1's seventeenth bit at bit 13.
    const auto t2Word = static_cast<unsigned>((t2 & 0x1FFF) | ((t1 >> 16) & 1) << 13);
    AppendRawItem(out, static_cast<unsigned>(t3), t2Word, static_cast<unsigned>(t1 & 0xFFFF));
}

void TSimModel::AppendDataReport(std::string& out, char sep, bool overflow) const
{
    // Bit 15 is the overflow flag.
    AppendHex4(out, HeaderWord() | (overflow ? 0x8000u : 0u));
    for (int k = 0; k < selected_; ++k) {
        if (mode_ == 6) {
            out.append("; ");
            AppendRaw(out, k);
        } else {
            out.push_back(';');
            AppendValue(out, k, sep);
        }
    }
}

void TSimModel::AppendTooLongReport(std::string& out, char sep) const
{
    // The mask clears the mode bits; the loop writes MaxChannels + 1 records, one more than any
    // device has, all from channel 0 without noise.
    AppendHex4(out, HeaderWord() & 0x0FFF);
    for (int k = 0; k <= MaxChannels; ++k) {
        out.push_back(';');
        AppendPeriods(out, channels_[0].phaseWhole, channels_[0].phaseFrac, sep);
    }
}

void TSimModel::AppendFdiReport(std::string& out) const
{
    out.append("7100;");
    // With no cards the report is just "7100;".
    for (int c = 0; c < cfg_.fdiCards; ++c) {
        out.push_back(' ');
        AppendHex8(out, fdi_[static_cast<size_t>(c)]);
    }
}

} // namespace qzsim
