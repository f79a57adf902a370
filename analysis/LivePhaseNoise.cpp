#include "analysis/LivePhaseNoise.h"

#include <algorithm>
#include <cmath>

int64_t TLivePhaseNoise::SegmentLength(double tau0)
{
    if (!(tau0 > 0) || !std::isfinite(tau0))
        return ShortestSegment;
    const double wanted = SegmentSeconds / tau0;
    int64_t length = ShortestSegment;
    while (length < LongestSegment && std::fabs(std::log2(static_cast<double>(2 * length) / wanted)) <
                                          std::fabs(std::log2(static_cast<double>(length) / wanted)))
        length *= 2;
    return length;
}

void TLivePhaseNoise::Reset()
{
    for (TChannel& c : channels_)
        c = TChannel();
}

void TLivePhaseNoise::Update(const TLiveStability& live, const std::vector<int>& channels, TLiveSource source)
{
    const TLiveRunInfo run = live.Run();
    if (source != source_ || run.Start != runStart_ || run.Reason != runReason_ || run.Tau0 != tau0_) {
        Reset();
        source_ = source;
        runStart_ = run.Start;
        runReason_ = run.Reason;
        tau0_ = run.Tau0;
        length_ = SegmentLength(run.Tau0);
    }
    // The old run's spectra go as its deviations do, at once.
    if (!run.Running)
        Reset();
    if (source == TLiveSource::CorneredHat || !run.Running || !(tau0_ > 0))
        return;
    // The channels' segments all fill at the same report; taking them all
    // in one refresh would hold the window up for a tenth of a second. A few
    // channels a refresh, taking turns, spread that over the half segment.
    int taken = 0;
    const size_t count = channels.size();
    for (size_t i = 0; i < count && taken < ChannelsPerUpdate; ++i) {
        const int k = channels[(turn_ + i) % count];
        if (k < 1 || k > TLiveStability::MaxChannels)
            continue;
        TChannel& c = channels_[static_cast<size_t>(k)];
        // A whole new segment is due only every half segment, and the copy
        // of the kept points is the cost of a look: the series' length
        // (points and gaps) says when one is due.
        if (live.Points(k, source) < c.Next + length_)
            continue;
        ++taken;
        turn_ = (turn_ + i + 1) % count;
        int64_t dropped = 0;
        const std::vector<double> x = live.History(k, source, dropped);
        const int64_t end = dropped + static_cast<int64_t>(x.size());
        if (!c.Sum)
            c.Sum = std::make_unique<TWelchAccumulator>(length_, tau0_);
        // Points the live stability no longer keeps (the window was hidden
        // for long): the segments over them are lost.
        if (c.Next < dropped) {
            const int64_t hop = length_ / 2;
            const int64_t lost = (dropped - c.Next + hop - 1) / hop;
            c.Skipped += lost;
            c.Next += lost * hop;
        }
        for (; c.Next + length_ <= end; c.Next += length_ / 2) {
            const auto first = x.begin() + (c.Next - dropped);
            const auto last = first + length_;
            if (std::any_of(first, last, [](double v) { return !std::isfinite(v); })) {
                ++c.Skipped;
                continue;
            }
            c.Sum->AddSegment(std::span<const double>(&*first, static_cast<size_t>(length_)));
        }
    }
}

TPhaseSpectrum TLivePhaseNoise::Spectrum(int channel, double carrier, bool fit, double cf) const
{
    TPhaseSpectrum s;
    s.Tau0 = tau0_;
    s.Carrier = carrier;
    s.Cf = cf;
    s.SegmentLength = length_;
    if (channel < 1 || channel > TLiveStability::MaxChannels)
        return s;
    const TChannel& c = channels_[static_cast<size_t>(channel)];
    s.Skipped = c.Skipped;
    if (!c.Sum || c.Sum->Averages() == 0)
        return s;
    if (c.MadeValid && c.Made.Averages == c.Sum->Averages() && c.MadeFit == fit &&
        c.Made.Carrier == carrier && c.Made.Cf == cf && c.Made.Skipped == c.Skipped)
        return c.Made;
    const TLinearSpectrum linear = c.Sum->Spectrum();
    s.Averages = linear.Averages;
    s.Rows = LogSpacedRows(linear, 10, carrier, cf);
    if (fit) {
        s.Fit = FitRows(s.Rows);
        s.H = s.Fit.H;
    }
    c.Made = s;
    c.MadeValid = true;
    c.MadeFit = fit;
    return s;
}

int64_t TLivePhaseNoise::Averages(int channel) const
{
    if (channel < 1 || channel > TLiveStability::MaxChannels)
        return 0;
    const TChannel& c = channels_[static_cast<size_t>(channel)];
    return c.Sum ? c.Sum->Averages() : 0;
}

int64_t TLivePhaseNoise::Skipped(int channel) const
{
    if (channel < 1 || channel > TLiveStability::MaxChannels)
        return 0;
    return channels_[static_cast<size_t>(channel)].Skipped;
}

size_t TLivePhaseNoise::MemoryBytes() const
{
    size_t bytes = sizeof *this;
    for (const TChannel& c : channels_)
        if (c.Sum)
            bytes += c.Sum->MemoryBytes();
    return bytes;
}
