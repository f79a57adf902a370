#pragma once
// The live phase-noise spectra of the stability window: per channel Welch's
// average over the whole run of fixed-length segments, taken from the live
// stability's kept time errors as they fill. Memory stays bounded: one
// segment's sums per channel, whatever the length of the run; a segment of
// about a quarter of a minute of points (at most 2^14) keeps the transform
// cheap at a 1 ms gate and the lowest frequency near 0.1 Hz.
//
// Threads: the GUI thread only (the live stability copies out under its
// own lock).

#include "analysis/LiveStability.h"
#include "analysis/PhaseSpectrum.h"
#include "analysis/WelchAccumulator.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TLivePhaseNoise {
public:
    static constexpr int64_t LongestSegment = int64_t{1} << 14;
    static constexpr int64_t ShortestSegment = 64;
    /// Seconds of points a segment aims at.
    static constexpr double SegmentSeconds = 16.0;
    /// Channels that take their new segments in one Update; the others wait
    /// for the next ones, in turn.
    static constexpr int ChannelsPerUpdate = 4;

    /// Segment length at spacing Tau0: the power of two nearest SegmentSeconds,
    /// within ShortestSegment .. LongestSegment.
    static int64_t SegmentLength(double tau0);

    /// Takes the new whole segments of Channels from Live's series of Source
    /// (not the hat, which runs none). A new run, another source or another
    /// spacing starts every channel afresh.
    void Update(const TLiveStability& live, const std::vector<int>& channels, TLiveSource source);

    /// The channel's spectrum so far at Carrier (Hz, 0 for none), with the
    /// power-law fit when Fit; no rows before its first segment.
    TPhaseSpectrum Spectrum(int channel, double carrier, bool fit, double cf = 0.683) const;

    /// Segments averaged and left out (gaps, or points no longer kept) of a channel.
    int64_t Averages(int channel) const;
    int64_t Skipped(int channel) const;
    /// Bytes held by all channels.
    size_t MemoryBytes() const;

private:
    struct TChannel {
        std::unique_ptr<TWelchAccumulator> Sum;
        int64_t Next = 0; ///< index in the series of the next segment's first point
        int64_t Skipped = 0;
        /// The last spectrum made, kept until the next segment: making the
        /// rows and the fit costs a millisecond a channel, a new segment
        /// comes every half segment (8 s at 1 ms).
        mutable TPhaseSpectrum Made;
        mutable bool MadeValid = false;
        mutable bool MadeFit = false;
    };
    void Reset();

    std::array<TChannel, TLiveStability::MaxChannels + 1> channels_{};
    TLiveSource source_ = TLiveSource::Phase;
    std::chrono::system_clock::time_point runStart_{};
    TLiveRunReason runReason_ = TLiveRunReason::None;
    double tau0_ = 0.0;
    int64_t length_ = 0;
    size_t turn_ = 0; ///< where in the channels the next Update starts looking
};
