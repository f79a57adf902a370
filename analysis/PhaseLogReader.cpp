/*
 * Turns the program's measurement logs into one channel's evenly spaced series. Add is called once
 * per file, in order: it checks each line, settles the log kind on the file's first record, and
 * keeps only the chosen channel's value in records_, with its stamp, file, line and the re-sync
 * and re-center flags. Finish, called after the last Add, checks what was gathered and hands the
 * records to the builder for that kind. The builder works out tau0 and the nominal, places each
 * record by the intervals before it and fills the points between with NaN.
 */
#include "analysis/PhaseLogReader.h"

#include "base/CounterLimits.h"
#include "measurement/ZVM_FrequencyRange.h"

#include "analysis/PhaseTimeError.h"
#include "analysis/StabilityInputError.h"
#include "analysis/TimeStampGaps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// With no precision given, to_chars writes the shortest text that reads back as the same double,
// e.g. 0.1.
std::string Shortest(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Keeps at most 100 characters of a bad line, marks a cut with "...", and shows control characters
// as '?'.
std::string Excerpt(std::string_view line)
{
    constexpr size_t Max = 100;
    std::string s(line.substr(0, Max));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    if (line.size() > Max)
        s += "...";
    return s;
}

// The counter's gate intervals: 1, 2, 5 times a power of ten milliseconds.
double NearestGate(double tau, double tolerance)
{
    // Index 0 to 28 runs through 1, 2 and 5 ms, then 10, 20 and 50 ms, and so on up to 2e6 s. The
    // distance is the absolute log ratio, and 0 comes back when no gate lies within Tolerance:
    // 0.98 s is 0.020 from 1 s.
    double best = 0, bestErr = tolerance;
    for (int index = 0; index <= 28; ++index) {
        const double gate = (index % 3 == 0   ? 1.0
                             : index % 3 == 1 ? 2.0
                                              : 5.0) *
                            std::pow(10.0, index / 3) / 1000.0;
        const double err = std::fabs(std::log(tau / gate));
        if (err < bestErr) {
            best = gate;
            bestErr = err;
        }
    }
    return best;
}

// An empty input gives NaN, which fails every later range test. For an even count the upper middle
// value is taken (index 2 of 4).
double Median(std::vector<double> v)
{
    if (v.empty())
        return Nan;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// A frequency the program could read: inside the range, and not its text for
// a channel outside it (which lies inside the range itself; "%22.11f" shows
// the double nearest 99999999.999 as 99999999.99899999797).
bool IsFrequency(const TSplitValue& f)
{
    // The 1e-6 tolerance accepts the .99899999797 that the marker is printed as.
    const bool marker = (f.Int == 99'999'999 || f.Int == 999'999'999) && std::fabs(f.Frac - 0.999) < 1e-6;
    return !marker && IsCounterFrequency(AsDouble(f));
}

// Phase of a record since the first, with the field's turns put back. The
// integer parts wrap like the counter's own (no overflow trap on nonsense
// input); any sensible log stays far inside 64 bits.
TSplitValue Since(const TSplitValue& value, const TSplitValue& start, int64_t turns)
{
    // Unsigned 64-bit arithmetic makes the wrap defined. The fractional parts are subtracted as
    // they are, so Frac may come out negative.
    const uint64_t whole = static_cast<uint64_t>(value.Int) - static_cast<uint64_t>(start.Int) +
                           static_cast<uint64_t>(turns) * static_cast<uint64_t>(PhaseFieldModulus);
    return {static_cast<int64_t>(whole), value.Frac - start.Frac};
}

// Lost reports come singly or in bursts. The same number of missing points
// before three records in a row is a longer gate interval, not lost reports.
class TGateWatch {
public:
    // Skips of 2, 2, 2 give streaks of 1, 2, 3 and true on the third call; 2, 0, 2 give 1, 0, 1;
    // and 2, 3 restarts the streak at 1.
    bool Longer(int64_t skipped)
    {
        streak_ = skipped > 0 && skipped == last_ ? streak_ + 1 : (skipped > 0 ? 1 : 0);
        last_ = skipped;
        return streak_ >= 3;
    }

private:
    int64_t last_ = 0;
    int streak_ = 0;
};

} // namespace

TPhaseLogReader::TPhaseLogReader(const TOptions& options) : options_(options) {}

// Only the first non-empty line decides, after a trailing CR is removed; an empty text, or one of
// blank lines only, gives false.
bool TPhaseLogReader::LooksLikeLog(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            return HasLogStamp(line);
        pos = end + 1;
    }
    return false;
}

void TPhaseLogReader::DecideKind(std::string_view line, const std::string& name)
{
    // A kind taken from the name is not checked against the columns.
    std::optional<TLogKind> kind = LogKindFromName(name);
    if (!kind) {
        // Renamed file: the column width tells frequency from the others, and
        // channel 1 of a phase-difference log is its own reference, always 0.
        TLogRecordLine rec;
        TSplitValue first;
        // Width 26 is tried before 22. A first record that parses at neither leaves the kind
        // unset; Add then reports the line, or parses it with the kind of an earlier file.
        if (ParseLogRecord(line, 26, rec).empty())
            kind = ReadLogColumn(line, rec, 0, 26, first) && first.Int == 0 && first.Frac == 0.0
                       ? TLogKind::PhaseDifference
                       : TLogKind::Phase;
        else if (ParseLogRecord(line, 22, rec).empty())
            kind = TLogKind::Frequency;
        else
            return; // the record's own parse reports the line
    }
    // Each file's first record comes here once, so every file of a run must be of one kind.
    if (kind_ && *kind_ != *kind)
        throw EStabilityInput(name + ": a " + std::string(LogKindName(*kind)) + " log cannot join the " +
                              std::string(LogKindName(*kind_)) + " log " + files_.front());
    kind_ = kind;
}

void TPhaseLogReader::Add(std::string_view text, const std::string& name, const TReadProgress& progress,
                          const std::function<void(std::string_view)>& done)
{
    // TRecord keeps the file index in 16 bits and the line number in 32, hence both limits.
    if (files_.size() >= 65535)
        throw EStabilityInput(name + ": too many files");
    const auto fileIndex = static_cast<uint16_t>(files_.size());
    files_.push_back(name);
    bool kindChecked = false;
    bool prevEmpty = false;
    size_t pos = 0;
    size_t released = 0;
    uint32_t lineNo = 0;
    while (pos < text.size()) {
        const char* nl = static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
        const size_t end = nl ? static_cast<size_t>(nl - text.data()) : text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (lineNo == std::numeric_limits<uint32_t>::max())
            throw EStabilityInput(name + ": too many lines");
        ++lineNo;
        // Every 65536th line reports progress and releases what has been read. After a last line
        // without a newline, pos lies past the end, hence the min.
        if ((lineNo & 0xFFFF) == 0) {
            const size_t read = std::min(pos, text.size());
            if (progress)
                progress(read, text.size(), name);
            // Nothing of the text is kept (the records hold numbers): what
            // is read may go, so a log of gigabytes needs no more memory
            // than its values.
            if (done && read > released) {
                done(text.substr(released, read - released));
                released = read;
            }
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            prevEmpty = true;
            continue;
        }
        auto fail = [&](const std::string& why) {
            throw EStabilityInput(name + ":" + std::to_string(lineNo) + ": " + why + ": \"" + Excerpt(line) +
                                  "\"");
        };
        if (!HasLogStamp(line)) {
            // The program writes free text (a re-sync report) after an empty line.
            if (!prevEmpty)
                fail("not a record of the program's log");
            // The flag is a member, so a re-sync line at the end of one file marks the first
            // record of the next file.
            reSyncPending_ = true;
            prevEmpty = false;
            continue;
        }
        prevEmpty = false;
        if (!kindChecked) {
            DecideKind(line, name);
            kindChecked = true;
        }
        if (!kind_)
            fail("not a record of a phase, frequency or phase-difference log");
        const int width = LogColumnWidth(*kind_);
        TLogRecordLine rec;
        const std::string why = ParseLogRecord(line, width, rec);
        if (!why.empty())
            fail(why);
        // A frequency log's record carries one column besides the channels.
        const int channels = *kind_ == TLogKind::Frequency ? rec.Columns - 1 : rec.Columns;
        if (channels < 1)
            fail("no channel columns");
        if (channels > MaxChannels)
            fail("more than 24 channel columns");
        channels_ = std::max(channels_, channels);
        // When the option is 0, the first stored record fixes the channel at 1, and options_ keeps
        // that choice for all later records and files.
        if (options_.Channel == 0) {
            if (channels > 1)
                throw EStabilityInput(name + ": the log has channels 1 to " + std::to_string(channels) +
                                      "; choose one with --channel N");
            options_.Channel = 1;
        }
        // No point is stored for such a record; the step to the next stored record spans it.
        if (options_.Channel > channels) {
            ++absent_;
            continue;
        }
        // reSyncPending_ is cleared only here, so a re-sync followed by records without the
        // channel still marks the next record that has it.
        TRecord r{rec.StampMs, {}, lineNo, fileIndex, reSyncPending_, rec.ReCenter};
        if (!ReadLogColumn(line, rec, options_.Channel - 1, width, r.Value))
            fail("channel " + std::to_string(options_.Channel) + " is not a number");
        reSyncPending_ = false;
        records_.push_back(r);
    }
    if (progress)
        progress(text.size(), text.size(), name);
    if (done && text.size() > released)
        done(text.substr(released));
}

std::string TPhaseLogReader::Where(size_t record) const
{
    const TRecord& r = records_[record];
    return files_[r.File] + ":" + std::to_string(r.Line);
}

// Count is the series length the record would make, missing points included.
void TPhaseLogReader::CheckPoints(int64_t count, size_t record) const
{
    if (count >= options_.MaxPoints)
        throw EStabilityInput(Where(record) + ": the series would grow beyond " +
                              std::to_string(options_.MaxPoints) +
                              " points with the missing ones; is tau0 right?");
}

void TPhaseLogReader::GateChanged(size_t record, double intervals) const
{
    throw EStabilityInput(Where(record) + ": the records come every " + Shortest(intervals) +
                          " intervals here: the gate interval changed; analyse the parts separately");
}

// The checks run in this order: nothing at all, then only records lacking the channel, then a
// single record. Each builder therefore has at least two records.
TSeriesData TPhaseLogReader::Finish()
{
    if (!kind_ || (records_.empty() && absent_ == 0))
        throw EStabilityInput(files_.empty() ? "no input" : files_.front() + ": no records in the log");
    if (records_.empty())
        throw EStabilityInput(files_.front() + ": the log has channels 1 to " + std::to_string(channels_) +
                              "; there is no channel " + std::to_string(options_.Channel));
    if (records_.size() < 2)
        throw EStabilityInput(Where(0) + ": only one record of channel " + std::to_string(options_.Channel));
    TSeriesData out;
    switch (*kind_) {
    case TLogKind::Phase:
        out = FinishPhase();
        break;
    case TLogKind::Frequency:
        out = FinishFrequency();
        break;
    case TLogKind::PhaseDifference:
        out = FinishPhaseDifference();
        break;
    }
    out.FirstStampMs = records_.front().StampMs;
    if (absent_ > 0)
        out.Notes.push_back(std::to_string(absent_) + " records without channel " +
                            std::to_string(options_.Channel) + " were taken as missing");
    for (auto& n : notes_)
        out.Notes.push_back(n);
    return out;
}

// Spacing from the stamps of records whose spacing is not known otherwise:
// records per time over the whole run, snapped to a gate interval. Missing
// records only lengthen it, and the gates lie a factor 2 to 2.5 apart.
double TPhaseLogReader::FindTau0FromStamps() const
{
    // Stamps that do not rise leave perRecord at 0 or below, and the call throws.
    const double span = static_cast<double>(records_.back().StampMs - records_.front().StampMs) / 1000.0;
    int64_t reSyncs = 0;
    // Each re-sync in a frequency log adds one interval. For example, 3600 records with one
    // re-sync over 3600 s give 3600 / (3599 + 1) = 1 s.
    if (*kind_ == TLogKind::Frequency)
        for (size_t j = 1; j < records_.size(); ++j)
            reSyncs += records_[j].ReSyncBefore ? 1 : 0;
    const double perRecord = span / static_cast<double>(records_.size() - 1 + static_cast<size_t>(reSyncs));
    // The tolerance lets the average lie up to 1.5 times off a gate. A span of 0 gives an infinite
    // distance and gate 0.
    const double gate = NearestGate(perRecord, std::log(1.5));
    if (!(perRecord > 0) || gate == 0)
        throw EStabilityInput(
            files_.front() + ": the records are " + Shortest(perRecord) +
            " s apart on average, which is no gate interval of the counter (a replay faster "
            "than real time?); give the spacing with --tau0");
    return gate;
}

TSeriesData TPhaseLogReader::FinishPhase()
{
    const size_t n = records_.size();
    const double modulus = static_cast<double>(PhaseFieldModulus);
    // Steps between records, first taken within one turn of the phase field:
    // enough to find the frequency and the spacing.
    auto rawStep = [&](size_t j) { return Sub(records_[j].Value, records_[j - 1].Value); };
    auto oneTurnStep = [&](size_t j) {
        const TSplitValue d = rawStep(j);
        return AsDouble(d) + static_cast<double>(PhaseWrapTurns(d, 0.5 * modulus)) * modulus;
    };

    // Phase over time, a second of stamps or more at a time, gives the
    // frequency to a percent; the median of such pieces ignores a piece where
    // the phase jumps. Each step's duration then shows the spacing. A replay
    // faster than real time leaves stamps that give nothing sensible.
    std::vector<double> pieces;
    double phase = 0;
    int64_t since = records_[0].StampMs;
    // Each piece adds steps until at least 1000 ms of stamps have passed, then divides by that
    // time: 1e7 periods over 1000 ms give 1e7 Hz.
    for (size_t j = 1; j < n && pieces.size() < 1001; ++j) {
        phase += oneTurnStep(j);
        if (records_[j].StampMs - since >= 1000) {
            pieces.push_back(phase * 1000.0 / static_cast<double>(records_[j].StampMs - since));
            phase = 0;
            since = records_[j].StampMs;
        }
    }
    const double stampFrequency = Median(std::move(pieces));
    // Stamps that never span a second leave no piece, a NaN median and stampsFit false.
    const bool stampsFit =
        stampFrequency > 0.5 * LowestCounterFrequ && stampFrequency < 2 * HighestCounterFrequ;
    // These are the first 1001 steps in seconds, as periods over the stamp frequency.
    auto stampStep = [&] {
        std::vector<double> steps;
        for (size_t j = 1; j < n && j <= 1001; ++j)
            steps.push_back(oneTurnStep(j) / stampFrequency);
        return Median(std::move(steps));
    };

    double tau0 = options_.Tau0;
    double reference = 0; // frequency to tell one interval from several
    if (tau0 > 0) {
        std::vector<double> f;
        // The median of the first 101 steps over tau0 gives one interval's frequency, even where
        // some steps span several intervals.
        for (size_t j = 1; j < n && j <= 101; ++j)
            f.push_back(oneTurnStep(j) / tau0);
        reference = Median(std::move(f));
        // A spacing the stamps contradict makes every tau and the nominal
        // wrong by the same factor: worth a word, not a refusal (the stamps
        // may come from a replay).
        const double gate = stampsFit ? NearestGate(stampStep(), 0.1) : 0.0;
        // 0.1 is about 10 percent: stamps showing 1 s against a --tau0 of 0.5 give ln 2 = 0.69,
        // and the note.
        if (gate > 0 && std::fabs(std::log(gate / tau0)) > 0.1)
            notes_.push_back("the log's time stamps show records " + Shortest(gate) + " s apart, not the " +
                             Shortest(tau0) + " s of --tau0");
    } else {
        if (!stampsFit)
            throw EStabilityInput(Where(0) + ": the time stamps do not fit the phase (they give " +
                                  Shortest(stampFrequency) +
                                  " Hz: a replay faster than real time?); give the spacing with --tau0");
        reference = stampFrequency;
        const double step = stampStep();
        // A step of 1.05 s snaps to 1 s. A step of 1.3 s is 0.26 from 1 s and 0.43 from 2 s, so it
        // snaps to no gate and the call throws.
        tau0 = NearestGate(step, 0.1);
        if (tau0 == 0)
            throw EStabilityInput(Where(0) + ": the records are " + Shortest(step) +
                                  " s apart, which is no gate interval of the counter; give it with --tau0");
        notes_.push_back("tau0 " + Shortest(tau0) + " s from the log's time stamps");
    }

    // The nominal frequency as the program takes it: the first frequency,
    // the phase advance of one interval over the interval.
    double first = 0;
    // Steps spanning lost reports give a multiple of the reference and are passed over: a
    // two-interval step at 1e7 Hz gives 2e7. If no step lies within 25 percent, first stays 0.
    for (size_t j = 1; j < n && first == 0; ++j) {
        const double f = oneTurnStep(j) / tau0;
        if (std::fabs(f / reference - 1.0) < 0.25)
            first = f;
    }
    if (!IsCounterFrequency(first))
        throw EStabilityInput(Where(0) + ": channel " + std::to_string(options_.Channel) + " runs at " +
                              Shortest(first) +
                              " Hz, outside the counter's range: no signal, or the wrong tau0?");
    const double nominal = options_.Nominal > 0 ? options_.Nominal : first;
    if (options_.Nominal <= 0)
        notes_.push_back("nominal frequency " + Shortest(nominal) + " Hz, the first frequency of the log");
    const TPhaseTimeError toTime(nominal, tau0);
    const double advance = first * tau0; // counts intervals, whatever nominal was asked for

    TSeriesData out;
    out.Tau0 = tau0;
    out.Nominal = nominal;
    out.Values.reserve(n);
    out.Values.push_back(0.0);
    int64_t count = 0, turns = 0;
    TGateWatch gate;
    // Before each step, Values holds count + 1 entries and count is the previous record's index.
    // turns sums every wrap so that Since can rebuild the phase from the first record.
    for (size_t j = 1; j < n; ++j) {
        const TRecord& r = records_[j];
        const double seconds = static_cast<double>(r.StampMs - records_[j - 1].StampMs) / 1000.0;
        TSplitValue d = rawStep(j);
        const int64_t w = PhaseWrapTurns(d, first * seconds);
        d.Int = static_cast<int64_t>(static_cast<uint64_t>(d.Int) +
                                     static_cast<uint64_t>(w) * static_cast<uint64_t>(PhaseFieldModulus));
        turns = static_cast<int64_t>(static_cast<uint64_t>(turns) + static_cast<uint64_t>(w));
        const double intervals = AsDouble(d) / advance;
        // With an advance of 1e7 periods, a step of 3.00001e7 gives intervals 3.000001 and k = 3,
        // so two points were lost between the records.
        const double k = std::nearbyint(intervals);
        auto jump = [&](const std::string& what) {
            throw EStabilityInput(Where(j) + ": " + what + " since " + Where(j - 1) + " (" +
                                  Shortest(AsDouble(d)) + " periods, " + Shortest(intervals) +
                                  " intervals of " + Shortest(tau0) +
                                  " s): the phase is not continuous there; analyse the parts separately");
        };
        // The negated tests also catch NaN intervals.
        if (!(std::fabs(intervals - k) <= 0.25))
            jump("the phase advances by no whole number of gate intervals (gate or signal changed?)");
        if (!(k >= 1))
            jump("the phase does not advance");
        // The stamps may differ from k times tau0 by two hours, or by half the stamp gap if that
        // is more.
        if (std::fabs(k * tau0 - seconds) > std::max(7200.0, 0.5 * std::fabs(seconds)))
            jump("the phase and the time stamps disagree by hours");
        if (gate.Longer(static_cast<int64_t>(k) - 1))
            GateChanged(j, k);
        CheckPoints(count + static_cast<int64_t>(k), j);
        count += static_cast<int64_t>(k);
        if (k > 1) {
            ++out.Gaps;
            // With 6 entries and count going from 5 to 8, resize adds NaN at 6 and 7, and the
            // record lands at 8.
            out.Values.resize(static_cast<size_t>(count), Nan);
        }
        out.Values.push_back(toTime.TimeError(count, Since(r.Value, records_[0].Value, turns)));
    }
    return out;
}

TSeriesData TPhaseLogReader::FinishFrequency()
{
    const size_t n = records_.size();
    const double tau0 = options_.Tau0 > 0 ? options_.Tau0 : FindTau0FromStamps();
    if (options_.Tau0 <= 0)
        notes_.push_back("tau0 " + Shortest(tau0) + " s from the log's time stamps");

    TSplitValue nominal{};
    // From 1e15 Hz up the value is refused before it is split into whole and fractional parts.
    if (options_.Nominal >= 1e15)
        throw EStabilityInput("--nominal " + Shortest(options_.Nominal) + " Hz is beyond any counter");
    if (options_.Nominal > 0) {
        nominal.Int = static_cast<int64_t>(std::floor(options_.Nominal));
        nominal.Frac = options_.Nominal - std::floor(options_.Nominal);
    } else {
        bool found = false;
        // The first record inside the counter's range that is not a marker gives the nominal.
        for (const TRecord& r : records_)
            if (IsFrequency(r.Value)) {
                nominal = r.Value;
                found = true;
                break;
            }
        if (!found)
            throw EStabilityInput(Where(0) + ": channel " + std::to_string(options_.Channel) +
                                  " has no frequency inside the counter's range: no signal?");
        notes_.push_back("nominal frequency " + Shortest(AsDouble(nominal)) +
                         " Hz, the first frequency of the log");
    }
    const double f0 = AsDouble(nominal);

    // A phase-mode frequency spans as many intervals as reports were lost
    // before it: then it and those are missing. After a re-sync the program
    // leaves out one frequency.
    std::vector<int64_t> known(n, 0);
    std::vector<double> y(n, Nan);
    for (size_t j = 0; j < n; ++j) {
        const TRecord& r = records_[j];
        // A re-sync before any record but the first counts one point missing before it.
        if (j > 0 && r.ReSyncBefore)
            known[j] += 1;
        if (!IsFrequency(r.Value))
            continue;
        const double ratio = AsDouble(r.Value) / f0;
        if (std::fabs(ratio - 1.0) <= 0.25) {
            // Working from the split parts keeps the small difference exact: 10000000.001 Hz
            // against 10000000 gives 0.001 / 1e7 = 1e-10.
            y[j] = (static_cast<double>(r.Value.Int - nominal.Int) + (r.Value.Frac - nominal.Frac)) / f0;
            continue;
        }
        const double spans = std::nearbyint(ratio);
        // A ratio of 3.02 adds two missing points and leaves the record's own value NaN. A ratio
        // of 1.6 adds none and also leaves the value NaN.
        if (j > 0 && spans >= 2 && spans < 1e6 && std::fabs(ratio - spans) < 0.25)
            known[j] += static_cast<int64_t>(spans) - 1;
    }
    std::vector<int64_t> stamps(n);
    for (size_t j = 0; j < n; ++j)
        stamps[j] = records_[j].StampMs;
    // late[j] holds the points the stamps show missing before record j, with the known counts
    // passed in.
    const std::vector<int64_t> late = MissingFromTimeStamps(stamps, known, tau0);

    TSeriesData out;
    out.Frequency = true;
    out.Tau0 = tau0;
    out.Nominal = f0;
    out.Values.reserve(n);
    int64_t count = 0;
    TGateWatch gate;
    for (size_t j = 0; j < n; ++j) {
        // Skipped slots become NaN and the record lands at index count - 1: count 4 with skip 2
        // gives NaN at 4 and 5 and the record at 6.
        const int64_t skip = known[j] + late[j];
        if (gate.Longer(skip))
            GateChanged(j, static_cast<double>(skip + 1));
        CheckPoints(count + skip + 1, j);
        count += skip + 1;
        out.Values.resize(static_cast<size_t>(count) - 1, Nan);
        out.Values.push_back(y[j]);
    }
    // Gaps counts runs of NaN, so records whose own value is NaN count too.
    out.Gaps = CountNanRuns(out.Values);
    return out;
}

TSeriesData TPhaseLogReader::FinishPhaseDifference()
{
    if (options_.Nominal <= 0)
        throw EStabilityInput(files_.front() +
                              ": a phase-difference log counts periods of an unknown frequency; give it with "
                              "--nominal HZ");
    const size_t n = records_.size();
    const double tau0 = options_.Tau0 > 0 ? options_.Tau0 : FindTau0FromStamps();
    if (options_.Tau0 <= 0)
        notes_.push_back("tau0 " + Shortest(tau0) + " s from the log's time stamps");
    std::vector<int64_t> stamps(n);
    for (size_t j = 0; j < n; ++j)
        stamps[j] = records_[j].StampMs;
    // Only the stamps show missing points here, so no known counts are passed.
    const std::vector<int64_t> late = MissingFromTimeStamps(stamps, {}, tau0);

    TSeriesData out;
    out.Tau0 = tau0;
    out.Nominal = options_.Nominal;
    out.Values.reserve(n);
    int64_t count = 0, turns = 0;
    TSplitValue base = records_.empty() ? TSplitValue{} : records_[0].Value;
    // A re-center restarts the differences from zero: the one step into the
    // re-center record is unknown and is bridged with the mean step so far;
    // every step after it is measured again.
    double offset = 0.0;
    // firstAt and firstX are set once and never reset at a re-center, so the mean step covers the
    // whole series so far.
    double firstX = 0.0, lastX = 0.0;
    int64_t firstAt = -1, lastAt = -1;
    int reCenters = 0;
    TGateWatch gate;
    for (size_t j = 0; j < n; ++j) {
        const TRecord& r = records_[j];
        if (gate.Longer(late[j]))
            GateChanged(j, static_cast<double>(late[j] + 1));
        const bool reCenter = j > 0 && r.ReCenter;
        if (reCenter) {
            // firstX 0 at 0 and lastX 1e-9 at 10 give 1e-10 per point; for at 12 the offset is
            // 1.2e-9.
            const int64_t at = count + late[j];
            const double meanStep =
                lastAt > firstAt ? (lastX - firstX) / static_cast<double>(lastAt - firstAt) : 0.0;
            offset = lastX + meanStep * static_cast<double>(at - lastAt);
            // With base at this record and turns at 0, the record's own x is exactly the offset.
            base = r.Value;
            turns = 0;
            ++reCenters;
        } else if (j > 0) {
            // A difference jumps by a whole turn when one channel's field wraps.
            const int64_t w = PhaseWrapTurns(Sub(r.Value, records_[j - 1].Value), 0.0);
            turns = static_cast<int64_t>(static_cast<uint64_t>(turns) + static_cast<uint64_t>(w));
        }
        CheckPoints(count + late[j] + 1, j);
        count += late[j] + 1;
        out.Values.resize(static_cast<size_t>(count) - 1, Nan);
        // Periods since base over the nominal give seconds: 5 periods at 10 MHz are 5e-7 s.
        const double x = offset + AsDouble(Since(r.Value, base, turns)) / options_.Nominal;
        out.Values.push_back(x);
        if (firstAt < 0) {
            firstAt = count - 1;
            firstX = x;
        }
        lastAt = count - 1;
        lastX = x;
    }
    if (reCenters > 0)
        notes_.push_back(std::to_string(reCenters) + (reCenters == 1 ? " re-center" : " re-centers") +
                         " bridged with the mean step (one difference each)");
    out.Gaps = CountNanRuns(out.Values);
    return out;
}
