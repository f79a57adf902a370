/*
 * Runs the stability tool. It reads the input files into one series, prepares it, turns it into
 * phase, computes each requested deviation on its own core, and formats the results as a table,
 * JSON or CSV. RunStabilityTool chooses the path: with hat channels it goes to RunHat, with Psd to
 * the spectrum tool, and otherwise through ReadStabilityInput, ComputeEach, the range check and
 * the formatters. The input is either the program's logs, recognised by their content, or plain
 * series, and every file of a run must be of the same kind as the first. Bad input throws
 * EStabilityInput, and a run with fewer rows than were asked for sets exit status 2.
 */
#include "analysis/StabilityTool.h"

#include "analysis/InputText.h"
#include "analysis/PhaseLogReader.h"
#include "analysis/PlainColumnsReader.h"
#include "analysis/PlainSeriesReader.h"
#include "analysis/SpectrumTool.h"
#include "analysis/Stability.h"
#include "analysis/StabilityInputError.h"
#include "analysis/DataSummaryFormat.h"
#include "analysis/StabilityReportFormat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace {

// --from and --to given as time stamps, as point indices of the series read:
// a log's points lie tau0 apart from its first stamp; a plain file has no
// stamps, and "hhmmss" there is the index it spells.
TPreparationOptions WithStampRange(const TStabilityToolOptions& options, const TSeriesData& series)
{
    TPreparationOptions p = options.Preparation;
    // Turns a stamp into a 1-based point index: the offset from the first stamp in tau0 steps,
    // rounded to the nearest step, plus one.
    auto index = [&](const TRangeStamp& r, const char* option) -> int64_t {
        if (!series.FirstStampMs) {
            if (r.StampMs)
                throw EStabilityInput(std::string(option) + " \"" + r.Text +
                                      "\": a plain series has no time stamps");
            return r.AsIndex;
        }
        const int64_t first = *series.FirstStampMs;
        int64_t stamp = r.StampMs.value_or(0);
        // A time of day without a date is placed on the day of the first stamp, counted in whole
        // days of 86,400,000 ms, or on the next day if that time had already passed. For example,
        // with a first stamp of 23:00 and --from 01:00, the stamp is 7200 s later, which at a tau0
        // of 1 s is point 7201.
        if (!r.StampMs) {
            constexpr int64_t day = 86'400'000;
            stamp = first - first % day + r.TimeOfDayMs;
            if (stamp < first)
                stamp += day;
        }
        const double steps = static_cast<double>(stamp - first) / (1000.0 * series.Tau0);
        const auto at = static_cast<int64_t>(std::llround(steps)) + 1;
        // An index outside 1 to the number of values is refused rather than clamped, and the
        // message gives the valid range.
        if (at < 1 || at > static_cast<int64_t>(series.Values.size()))
            throw EStabilityInput(std::string(option) + " \"" + r.Text +
                                  "\" lies outside the record (points 1 to " +
                                  std::to_string(series.Values.size()) + ")");
        return at;
    };
    if (options.FromStamp)
        p.From = index(*options.FromStamp, "--from");
    if (options.ToStamp)
        p.To = index(*options.ToStamp, "--to");
    return p;
}

// A row whose sigma or tau left the range of double precision (a value near
// 1e308, a tau0 of 1e300) would print as empty or as zero: refuse the run.
void RefuseOutOfRange(const std::string& name, const std::vector<TStabilityRow>& rows)
{
    // The check squares tau, so a tau whose square overflows or underflows double precision is
    // caught even where tau itself is finite.
    for (const TStabilityRow& row : rows) {
        const double tau2 = row.Tau * row.Tau;
        // A row without a sigma becomes NaN here, so it counts as an overflow as well.
        const double sigma = row.Sigma.value_or(std::numeric_limits<double>::quiet_NaN());
        const bool overflow = !std::isfinite(sigma) || !std::isfinite(tau2);
        // Underflow means a nonzero sigma that is subnormal, or a squared tau that is not greater
        // than zero. A sigma of exactly zero passes.
        const bool underflow = !overflow && ((sigma != 0.0 && !std::isnormal(sigma)) || !(tau2 > 0.0));
        if (overflow || underflow)
            throw EStabilityInput(name + " at AF " + std::to_string(row.Af) + ": the result " +
                                  (overflow ? "overflows" : "underflows") +
                                  " double precision; are the values and tau0 in seconds (phase) or "
                                  "fractional frequency?");
    }
}

// Fewer phase points than this give no deviation at all.
constexpr size_t MinimumPoints = 3;

std::string Shortest(double v)
{
    std::string s;
    AppendShortest(s, v);
    return s;
}

// Frequencies that average 1 or more are not fractional (Hz, most likely):
// summed as they are, the phase grows so large that its differences lose
// their last digits. The mean comes off first; the deviations do not see it,
// TIE rms and MTIE then describe the record less its mean frequency.
void RemoveLargeMeanFrequency(TSeriesData& series, std::vector<std::string>& notes)
{
    // The mean is taken over finite values only, so missing points do not spoil it; a record with
    // no finite value has a mean of 0 and is left alone.
    double sum = 0.0;
    int64_t n = 0;
    for (double v : series.Values)
        if (std::isfinite(v)) {
            sum += v;
            ++n;
        }
    const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
    // The test is written negated so that a NaN mean also leaves the values untouched.
    if (!(std::fabs(mean) >= 1.0))
        return;
    // A missing point is NaN and stays NaN after the subtraction, so every gap keeps its place.
    for (double& v : series.Values)
        v -= mean;
    notes.push_back("the frequencies average " + Shortest(mean) +
                    ", not a fractional frequency: the mean is removed before they are summed to phase "
                    "(give --nominal F to read them as Hz)");
}

// The contents decide: the program's logs begin with a time stamp; the name
// only tells their kind.
bool IsLog(const TInputText& file)
{
    return TPhaseLogReader::LooksLikeLog(file.Text());
}

// Each file is mapped only while its reader takes it in; the first one is
// already open (standard input cannot be opened twice).
template <typename Reader>
void AddFiles(Reader& reader, std::unique_ptr<TInputText> first, const TStabilityToolOptions& o, bool log,
              const TReadProgress& progress)
{
    // The first file arrives already open. Each later file is opened here, and its unique_ptr ends
    // with the iteration, so the files are held one at a time.
    for (size_t i = 0; i < o.Files.size(); ++i) {
        const std::unique_ptr<TInputText> file =
            i == 0 ? std::move(first) : std::make_unique<TInputText>(o.Files[i]);
        // A file whose kind differs from the first file's is refused, and the message names both
        // files.
        if (IsLog(*file) != log)
            throw EStabilityInput(file->Name() +
                                  (log ? ": not one of the program's logs, but it follows the log "
                                       : ": one of the program's logs cannot follow the plain series ") +
                                  o.Files.front());
        // The reader passes each part of the text it is done with to the file's Release.
        reader.Add(file->Text(), file->Name(), progress,
                   [&file](std::string_view part) { file->Release(part); });
    }
}

TSeriesData ReadLogs(std::unique_ptr<TInputText> first, const TStabilityToolOptions& o,
                     const TReadProgress& progress)
{
    TPhaseLogReader::TOptions ro;
    ro.Channel = o.Channel;
    ro.Tau0 = o.Tau0;
    ro.Nominal = o.Nominal;
    TPhaseLogReader reader(ro);
    AddFiles(reader, std::move(first), o, true, progress);
    // With a log, Frequency is only a check, because the log's own kind decides how it is read. It
    // refuses a run only once the reader knows the kind and that kind is not frequency.
    if (o.Frequency && reader.Kind() && *reader.Kind() != TLogKind::Frequency)
        throw EStabilityInput("--frequency: " + o.Files.front() + " is a " +
                              std::string(LogKindName(*reader.Kind())) + " log");
    return reader.Finish();
}

TSeriesData ReadPlain(std::unique_ptr<TInputText> first, const TStabilityToolOptions& o,
                      const TReadProgress& progress)
{
    // A plain series has no channels, and Nominal there means frequencies in Hz, so the two
    // options only make sense together with Frequency.
    if (o.Channel != 0)
        throw EStabilityInput("--channel applies to the program's logs; " + o.Files.front() +
                              " is a plain series");
    if (o.Nominal != 0 && !o.Frequency)
        throw EStabilityInput("--nominal with a plain series reads frequencies in Hz: give --frequency too");
    TPlainSeriesReader::TOptions ro;
    ro.Frequency = o.Frequency;
    ro.Tau0 = o.Tau0;
    TPlainSeriesReader reader(ro);
    AddFiles(reader, std::move(first), o, false, progress);
    TSeriesData series = reader.Finish();
    if (o.Nominal != 0) {
        // Hz to fractional frequency before anything adds them up: f - F is
        // exact for f near F, so the small deviations keep every digit.
        for (double& v : series.Values)
            v = (v - o.Nominal) / o.Nominal;
        // The nominal is kept on the series so that callers such as the spectrum path can see the
        // carrier.
        series.Nominal = o.Nominal;
        series.Notes.push_back("frequencies in Hz referred to the nominal " + Shortest(o.Nominal) + " Hz");
    }
    return series;
}

// Every file of the options, opened once: the hat reads them once per channel.
std::vector<std::unique_ptr<TInputText>> OpenAll(const TStabilityToolOptions& o)
{
    std::vector<std::unique_ptr<TInputText>> files;
    for (const std::string& name : o.Files) {
        // Unlike AddFiles, every file stays open until the hat read ends, because each channel
        // makes its own pass over all the files.
        files.push_back(std::make_unique<TInputText>(name));
        const bool log = IsLog(*files.back());
        if (files.size() > 1 && log != IsLog(*files.front()))
            throw EStabilityInput(name +
                                  (log ? ": one of the program's logs cannot follow the plain series "
                                       : ": not one of the program's logs, but it follows the log ") +
                                  o.Files.front());
    }
    return files;
}

TPhaseData ToPhase(TSeriesData&& series)
{
    // A frequency series is summed to phase, which adds a leading zero point; a phase series is
    // moved over unchanged.
    if (series.Frequency)
        return PhaseFromFrequency(series.Values, series.Tau0, series.Gaps);
    TPhaseData data;
    data.X = std::move(series.Values);
    data.Tau0 = series.Tau0;
    data.Gaps = series.Gaps;
    return data;
}

size_t PresentPoints(const TPhaseData& data)
{
    return static_cast<size_t>(
        std::count_if(data.X.begin(), data.X.end(), [](double x) { return !std::isnan(x); }));
}

template <typename Result, typename Compute>
void ComputeEach(const std::vector<TDeviation>& deviations, std::vector<Result>& results, Compute compute)
{
    // The deviations are independent: each core takes the next one.
    const size_t count = deviations.size();
    // Results and failures are sized before any thread starts, and each index is written by
    // exactly one thread, so the vectors need no lock.
    results.resize(count);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands out each index once, and a thread stops as soon as the counter passes
        // Count.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                results[i] = compute(deviations[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    // The calling thread works too, so helpers number one fewer than the smaller of the deviation
    // count and the core count. With 3 deviations on 8 cores, 2 helpers start. A
    // hardware_concurrency of 0 counts as 1.
    const size_t helpers = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (size_t h = 0; h < helpers; ++h)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    // After every thread has joined, the first failure in deviation order is rethrown, so the
    // error reported does not depend on which thread finished first.
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
}

// A factor asked for by number and left out (the engine's note says why), or
// no row at all, makes the result less than was asked for.
template <typename Rows>
bool LessThanAsked(const TStabilityToolOptions& o, const Rows& rows)
{
    if (rows.empty())
        return true;
    // Only an explicit list of factors is checked one factor at a time; any other spacing falls
    // short only when no row comes back at all.
    if (o.Taus.Spacing == TTauSpacing::List)
        for (const int64_t m : o.Taus.Factors)
            if (std::none_of(rows.begin(), rows.end(), [m](const auto& row) { return row.Af == m; }))
                return true;
    return false;
}

TStabilityToolRun RunHat(const TStabilityToolOptions& options, const TReadProgress& progress)
{
    TStabilityToolRun run;
    THatInput input = ReadHatInput(options, progress, run.Notes);
    // The hat computation reports bad sources through invalid_argument, which is turned into the
    // tool's input error with a --hat prefix.
    ComputeEach(options.Deviations, run.Hats, [&](TDeviation d) {
        try {
            return ComputeCorneredHat(d, input.Series, input.Names, true, input.Reference, options.Taus,
                                      options.Cf);
        } catch (const std::invalid_argument& e) {
            throw EStabilityInput(std::string("--hat: ") + e.what());
        }
    });
    for (const THatResult& h : run.Hats) {
        const std::string name = std::string(DeviationName(h.Deviation)) + "-hat";
        for (const std::string& n : h.Notes)
            run.Notes.push_back(name + ": " + n);
        for (const THatSource& s : h.Sources) {
            // A source short of rows sets status 2, but formatting still goes ahead, so the rows
            // that were found are still printed.
            if (LessThanAsked(options, s.Rows))
                run.ExitStatus = 2;
            // Each negative variance estimate gets its own note, with the source and the tau it
            // occurs at.
            for (const TStabilityRow& row : s.Rows)
                if (row.Variance < 0)
                    run.Notes.push_back(name + ": " + s.Name + " at tau " + Shortest(row.Tau) +
                                        " s: negative variance estimate " + Shortest(row.Variance) +
                                        "; the others' noise hides this source's");
        }
    }
    switch (options.Output) {
    case TStabilityOutput::Table:
        run.Output = FormatHatTable(run.Hats, options.Cf);
        break;
    case TStabilityOutput::Json:
        run.Output = FormatHatJson(run.Hats);
        break;
    case TStabilityOutput::Csv:
        run.Output = FormatHatCsv(run.Hats);
        break;
    }
    // Results gets one trace per source and deviation, built from the hat results just formatted.
    run.Results = HatTraces(run.Hats);
    return run;
}

} // namespace

// Reads one series per hat channel from logs, or per column from plain files, over the same files.
// It checks that all the series share one tau0 and one length and have enough points, then turns
// each into phase.
THatInput ReadHatInput(const TStabilityToolOptions& options, const TReadProgress& progress,
                       std::vector<std::string>& notes)
{
    if (options.Files.empty())
        throw EStabilityInput("no input file");
    const std::vector<std::unique_ptr<TInputText>> files = OpenAll(options);
    std::vector<TSeriesData> series;
    THatInput input;
    if (IsLog(*files.front())) {
        for (const int channel : options.Hat) {
            // Only the upper bound of the channel number is checked here.
            if (channel > 24)
                throw EStabilityInput("--hat: channels are 1 to 24");
            TPhaseLogReader::TOptions ro;
            ro.Channel = channel;
            ro.Tau0 = options.Tau0;
            ro.Nominal = options.Nominal;
            TPhaseLogReader reader(ro);
            // Each channel reads the files anew; what a pass has read may go.
            for (const auto& f : files)
                reader.Add(f->Text(), f->Name(), progress, [&f](std::string_view part) { f->Release(part); });
            if (options.Frequency && reader.Kind() && *reader.Kind() != TLogKind::Frequency)
                throw EStabilityInput("--frequency: " + options.Files.front() + " is a " +
                                      std::string(LogKindName(*reader.Kind())) + " log");
            series.push_back(reader.Finish());
            input.Names.push_back("channel " + std::to_string(channel));
            // If any channel's log holds phase differences, the common reference is named the
            // reference channel; otherwise it is the time base.
            if (reader.Kind() == TLogKind::PhaseDifference)
                input.Reference = "reference channel";
        }
        if (input.Reference.empty())
            input.Reference = "time base";
    } else {
        // Nominal is refused for plain files on this path, because the column reader is given no
        // nominal.
        if (options.Nominal != 0)
            throw EStabilityInput("--nominal applies to the program's logs; " + options.Files.front() +
                                  " is a plain series");
        TPlainColumnsReader::TOptions ro;
        ro.Columns = options.Hat;
        ro.Frequency = options.Frequency;
        ro.Tau0 = options.Tau0;
        TPlainColumnsReader reader(ro);
        for (const auto& f : files)
            reader.Add(f->Text(), f->Name(), progress, [&f](std::string_view part) { f->Release(part); });
        series = reader.Finish();
        for (const int column : options.Hat)
            input.Names.push_back("column " + std::to_string(column));
        input.Reference = "reference";
    }
    // Each channel's reader tells how it found tau0 and the nominal: a note
    // that every source shares is told once, the others with their source.
    for (size_t k = 0; k < series.size(); ++k)
        for (const std::string& n : series[k].Notes) {
            // A note is shared when every series has it word for word. It is then told once as it
            // stands, while a note only channel 3 has reads "channel 3: ..." instead.
            const bool shared = std::all_of(series.begin(), series.end(), [&](const TSeriesData& s) {
                return std::find(s.Notes.begin(), s.Notes.end(), n) != s.Notes.end();
            });
            std::string note = shared ? n : input.Names[k] + ": " + n;
            // The dedupe also drops a shared note on the second and later series that carry it.
            if (std::find(notes.begin(), notes.end(), note) == notes.end())
                notes.push_back(std::move(note));
        }
    for (size_t k = 0; k < series.size(); ++k) {
        if (!(series[k].Tau0 > 0) || !std::isfinite(series[k].Tau0))
            throw EStabilityInput("tau0 " + Shortest(series[k].Tau0) + " s is not positive");
        // tau0 values are compared exactly, so two sources whose readers derived tau0 slightly
        // differently are refused.
        if (series[k].Tau0 != series.front().Tau0)
            throw EStabilityInput("--hat: " + input.Names[k] + " has tau0 " + Shortest(series[k].Tau0) +
                                  " s, " + input.Names.front() + " " + Shortest(series.front().Tau0) + " s");
        input.Series.push_back(ToPhase(std::move(series[k])));
        const TPhaseData& data = input.Series.back();
        // The lengths are compared after ToPhase, so a frequency series counts its extra leading
        // phase point.
        if (data.X.size() != input.Series.front().X.size())
            throw EStabilityInput("--hat: " + input.Names[k] + " has " + std::to_string(data.X.size()) +
                                  " points, " + input.Names.front() + " " +
                                  std::to_string(input.Series.front().X.size()) +
                                  "; the sources must come from the same reports");
        // Each source on its own needs at least MinimumPoints phase points that are not missing.
        if (PresentPoints(data) < MinimumPoints)
            throw EStabilityInput(input.Names[k] + ": " + std::to_string(PresentPoints(data)) +
                                  " phase points are too few for any deviation");
    }
    return input;
}

std::vector<TStabilityResult> HatTraces(const std::vector<THatResult>& hats)
{
    std::vector<TStabilityResult> traces;
    for (const THatResult& h : hats)
        for (const THatSource& s : h.Sources) {
            TStabilityResult r;
            r.Deviation = h.Deviation;
            r.Tau0 = h.Tau0;
            r.Points = h.Points;
            r.Gaps = h.Gaps;
            // The deviation's name is added to the label only when more than one deviation was
            // computed, so that labels stay distinct between traces.
            r.Label =
                s.Name + (hats.size() > 1 ? " " + std::string(DeviationName(h.Deviation)) : std::string());
            // The negative estimates have no sigma to draw.
            std::copy_if(s.Rows.begin(), s.Rows.end(), std::back_inserter(r.Rows),
                         [](const TStabilityRow& row) { return row.Sigma.has_value(); });
            traces.push_back(std::move(r));
        }
    return traces;
}

TPhaseData ReadStabilityInput(const TStabilityToolOptions& options, const TReadProgress& progress,
                              std::vector<std::string>& notes, TDataSummary* summaryOut, double* nominal)
{
    if (options.Files.empty())
        throw EStabilityInput("no input file");
    auto first = std::make_unique<TInputText>(options.Files.front());
    const bool log = IsLog(*first);
    TSeriesData series =
        log ? ReadLogs(std::move(first), options, progress) : ReadPlain(std::move(first), options, progress);
    for (std::string& n : series.Notes)
        notes.push_back(std::move(n));
    if (nominal)
        *nominal = series.Nominal;
    // tau0 is checked before WithStampRange, because that function divides stamp offsets by tau0.
    if (!(series.Tau0 > 0) || !std::isfinite(series.Tau0))
        throw EStabilityInput("tau0 " + Shortest(series.Tau0) + " s is not positive");
    // The summary describes the series once it has been prepared with the range and options,
    // before its conversion to phase.
    const TDataSummary summary = PrepareSeries(series, WithStampRange(options, series));
    if (summaryOut)
        *summaryOut = summary;
    TrimMissingEnds(series);

    TPhaseData data;
    if (series.Frequency) {
        // The mean is removed from frequency data only, and before the summing to phase, where
        // large values would cost digits.
        RemoveLargeMeanFrequency(series, notes);
        data = PhaseFromFrequency(series.Values, series.Tau0, series.Gaps);
    } else {
        data.X = std::move(series.Values);
        data.Tau0 = series.Tau0;
        data.Gaps = series.Gaps;
    }
    const auto present = static_cast<size_t>(
        std::count_if(data.X.begin(), data.X.end(), [](double x) { return !std::isnan(x); }));
    // A series must keep at least three points that are not missing after preparation, or no
    // deviation can be computed.
    if (present < MinimumPoints)
        throw EStabilityInput(options.Files.front() + ": " + std::to_string(present) +
                              " phase points are too few for any deviation");
    return data;
}

TStabilityToolRun RunStabilityTool(const TStabilityToolOptions& options, const TReadProgress& progress)
{
    // Hat channels take precedence over Psd: a run that has both computes the hat.
    if (!options.Hat.empty())
        return RunHat(options, progress);
    if (options.Psd)
        return RunSpectrumTool(options, progress);
    TStabilityToolRun run;
    run.Data = ReadStabilityInput(options, progress, run.Notes, &run.Summary);
    // The data summary is printed only when Stats is set, or when removal or outlier screening has
    // changed the data.
    const bool summarise = options.Stats || options.Preparation.Remove != TRemoval::None ||
                           options.Preparation.OutlierMads > 0.0;
    ComputeEach(options.Deviations, run.Results, [&](TDeviation d) {
        return ComputeStability(d, run.Data, options.Taus, options.Cf, options.Alpha);
    });
    for (const TStabilityResult& r : run.Results) {
        const std::string name(DeviationName(r.Deviation));
        // RefuseOutOfRange throws, so one out-of-range row ends the whole run even though every
        // deviation has already been computed.
        RefuseOutOfRange(name, r.Rows);
        for (const std::string& n : r.Notes)
            run.Notes.push_back(name + ": " + n);
        if (LessThanAsked(options, r.Rows))
            run.ExitStatus = 2;
    }
    switch (options.Output) {
    case TStabilityOutput::Table:
        run.Output = (summarise ? FormatDataSummaryText(run.Summary, "") + "\n" : std::string()) +
                     FormatStabilityTable(run.Results, options.Cf);
        break;
    case TStabilityOutput::Json:
        run.Output = FormatStabilityJson(run.Results, summarise ? FormatDataSummaryJson(run.Summary) : "");
        break;
    case TStabilityOutput::Csv:
        // In CSV, each summary line carries a "# " prefix, which sets it apart from the data lines
        // that follow the header.
        run.Output = (summarise ? FormatDataSummaryText(run.Summary, "# ") : std::string()) +
                     FormatStabilityCsv(run.Results);
        break;
    }
    return run;
}
