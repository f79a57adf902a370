#include "analysis/WelchSpectrum.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int64_t ShortestSegment = 8;
// Seven half-overlapping segments fill four segment lengths.
constexpr int64_t WantedAverages = 7;
// Beyond a quarter of a million points a transform leaves the caches and
// costs twice as much per point and more, for a lowest frequency only a
// factor two lower per doubling: records of more than about a million points
// average more segments instead (--segment still asks for longer ones).
constexpr int64_t LongestSegment = int64_t{1} << 18;

// The indices of the missing points, ascending (none in most records).
std::vector<int64_t> MissingPoints(std::span<const double> x)
{
    std::vector<int64_t> missing;
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]))
            missing.push_back(static_cast<int64_t>(i));
    return missing;
}

struct TStarts {
    std::vector<int64_t> Whole;
    int64_t Skipped = 0;
};

// Segments at half-segment steps from the start; one is whole when no
// missing point lies in [start, start + length).
TStarts SegmentStarts(const std::vector<int64_t>& missing, int64_t size, int64_t length)
{
    TStarts s;
    for (int64_t start = 0; start + length <= size; start += length / 2) {
        const auto next = std::lower_bound(missing.begin(), missing.end(), start);
        if (next == missing.end() || *next >= start + length)
            s.Whole.push_back(start);
        else
            ++s.Skipped;
    }
    return s;
}

} // namespace

int64_t ChooseSegmentLength(std::span<const double> x)
{
    const auto size = static_cast<int64_t>(x.size());
    if (size < ShortestSegment)
        return 0;
    // Segments of twice the length, at half steps, still WantedAverages of them?
    int64_t length = ShortestSegment;
    while (length < LongestSegment && length * (WantedAverages + 1) <= size)
        length *= 2;
    const std::vector<int64_t> missing = MissingPoints(x);
    while (!missing.empty() && length > ShortestSegment &&
           static_cast<int64_t>(SegmentStarts(missing, size, length).Whole.size()) < WantedAverages)
        length /= 2;
    return length;
}

TLinearSpectrum ComputeWelchSpectrum(std::span<const double> x, double tau0, int64_t length)
{
    if (length < ShortestSegment || length % 2 != 0 || length > static_cast<int64_t>(x.size()))
        throw std::invalid_argument(
            "segment length must be even, at least 8 and at most the record's length");
    const TStarts starts = SegmentStarts(MissingPoints(x), static_cast<int64_t>(x.size()), length);
    const auto count = static_cast<int64_t>(starts.Whole.size());

    // Each thread sums its share of the segments in its own accumulator
    // (its own plan and buffers); the sums are added at the end.
    const int64_t threads = std::clamp<int64_t>(static_cast<int64_t>(std::thread::hardware_concurrency()), 1,
                                                std::max<int64_t>(count, 1));
    std::vector<std::unique_ptr<TWelchAccumulator>> parts;
    parts.push_back(std::make_unique<TWelchAccumulator>(length, tau0));
    for (int64_t t = 1; t < threads; ++t)
        parts.push_back(std::make_unique<TWelchAccumulator>(*parts.front(), TWelchAccumulator::TSibling{}));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    auto work = [&](int64_t t) {
        try {
            for (int64_t i = t; i < count; i += threads)
                parts[static_cast<size_t>(t)]->AddSegment(x.subspan(
                    static_cast<size_t>(starts.Whole[static_cast<size_t>(i)]), static_cast<size_t>(length)));
        } catch (...) {
            failures[static_cast<size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int64_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& h : helpers)
        h.join();
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    for (int64_t t = 1; t < threads; ++t)
        parts.front()->Merge(*parts[static_cast<size_t>(t)]);
    TLinearSpectrum spectrum = parts.front()->Spectrum();
    spectrum.Skipped = starts.Skipped;
    return spectrum;
}
