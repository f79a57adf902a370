#include "analysis/PlainSeriesReader.h"

#include "analysis/ColumnText.h"
#include "analysis/InputText.h"
#include "analysis/StabilityInputError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

using columntext::IsBlank;
using columntext::IsColumnSeparator;
using columntext::ReadNumber;

std::string Shortest(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "5,402": a whole number, a lone comma and a run of digits is a number
// written with a decimal comma far more often than a time tag and a value
// (a phase or frequency value is hardly ever a whole number of that form).
bool LooksLikeDecimalComma(std::string_view first, std::string_view separator, std::string_view second)
{
    if (separator != "," || first.empty())
        return false;
    if (first.front() == '-' || first.front() == '+')
        first.remove_prefix(1);
    return AllDigits(first) && AllDigits(second);
}

// Lines per byte of a text, from its first 64 KiB.
double LineDensity(std::string_view text)
{
    const size_t sample = std::min<size_t>(text.size(), 1 << 16);
    if (sample == 0)
        return 0.0;
    size_t lines = 1;
    for (const char* p = text.data();
         (p = static_cast<const char*>(
              std::memchr(p, '\n', static_cast<size_t>(text.data() + sample - p)))) != nullptr;
         ++p)
        ++lines;
    return static_cast<double>(lines) / static_cast<double>(sample);
}

// Room for Count more values, backed with memory up front: page faults one
// by one cost more than reading the numbers.
void MakeRoom(std::vector<double>& v, size_t count)
{
    if (v.size() + count <= v.capacity())
        return;
    v.reserve(v.size() + count);
    PrepareForWriting(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(double));
}

// One piece of a file, cut at a line break, read on its own (a large file is
// read in two pieces at once). Lines count from 1 within the piece.
struct TPiece {
    std::string_view Text;
    std::vector<double>* Values = nullptr; // where the values go
    std::vector<double> Tags;
    std::vector<uint32_t> TagLines;
    int Columns = 0;
    uint32_t FirstDataLine = 0;
    // The first line that does not parse, when one does not.
    uint32_t FailLine = 0;
    std::string Why;
    std::string_view FailText;
};

void ReadPiece(TPiece& piece, int64_t maxPoints, const std::function<void(size_t)>& progress,
               const std::function<void(std::string_view)>& done)
{
    const char* const begin = piece.Text.data();
    const char* const stop = begin + piece.Text.size();
    std::vector<double>& values = *piece.Values;
    const char* p = begin;
    const char* released = begin; // text before it has been handed to done
    uint32_t lineNo = 0;
    while (p < stop) {
        const char* const lineStart = p;
        if (lineNo == std::numeric_limits<uint32_t>::max() - 1) {
            piece.FailLine = lineNo;
            piece.Why = "too many lines";
            return;
        }
        ++lineNo;
        if ((lineNo & 0xFFFF) == 0) {
            if (progress)
                progress(static_cast<size_t>(p - begin));
            if (done) {
                done(std::string_view(released, static_cast<size_t>(p - released)));
                released = p;
            }
        }
        // Most lines are one number and a line break: read it straight away
        // and look for the end of the line only when something else follows.
        if (p != stop && *p != ' ' && *p != '\t' && *p != '#' && *p != '\n' && *p != '\r') {
            double value = 0;
            const char* q = ReadNumber(p, stop, value);
            if (q && q != stop && *q == '\n' && piece.Columns == 1 &&
                static_cast<int64_t>(values.size()) < maxPoints) {
                values.push_back(value);
                p = q + 1;
                continue;
            }
        }
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
        const char* end = nl ? nl : stop;
        p = nl ? nl + 1 : stop;
        if (end != lineStart && end[-1] == '\r')
            --end;
        const char* q = lineStart;
        while (q != end && IsBlank(*q))
            ++q;
        if (q == end || *q == '#')
            continue;

        auto fail = [&](std::string why) {
            piece.FailLine = lineNo;
            piece.Why = std::move(why);
            piece.FailText = std::string_view(lineStart, static_cast<size_t>(end - lineStart));
        };
        double first = 0, second = 0;
        const char* const firstStart = q;
        q = ReadNumber(q, end, first);
        if (!q)
            return fail("not a number");
        const char* const firstEnd = q;
        while (q != end && IsColumnSeparator(*q))
            ++q;
        int columns = 1;
        if (q != end && *q != '#') {
            const char* const secondStart = q;
            q = ReadNumber(q, end, second);
            if (!q)
                return fail("the second column is not a number");
            // In a one-column file the column count is the better message.
            if (piece.Columns != 1 &&
                LooksLikeDecimalComma(
                    std::string_view(firstStart, static_cast<size_t>(firstEnd - firstStart)),
                    std::string_view(firstEnd, static_cast<size_t>(secondStart - firstEnd)),
                    std::string_view(secondStart, static_cast<size_t>(q - secondStart))))
                return fail("a decimal comma? \"" +
                            std::string(firstStart, static_cast<size_t>(q - firstStart)) +
                            "\" reads as time tag and value; write the number with a decimal point, or "
                            "separate time tag and value by blanks or \";\"");
            while (q != end && IsBlank(*q))
                ++q;
            if (q != end && *q != '#')
                return fail("more than two columns");
            columns = 2;
        }
        if (piece.Columns == 0) {
            piece.Columns = columns;
            piece.FirstDataLine = lineNo;
        }
        if (columns != piece.Columns)
            return fail(piece.Columns == 1 ? "two columns where the file began with one"
                                           : "one column where the file began with two (time tag, value)");
        if (static_cast<int64_t>(values.size()) >= maxPoints)
            return fail("more than " + std::to_string(maxPoints) + " points");
        if (columns == 1) {
            values.push_back(first);
            continue;
        }
        if (std::isnan(first))
            return fail("the time tag is not a number");
        if (!piece.Tags.empty() && !(first > piece.Tags.back()))
            return fail("the time tag does not increase (previous " + Shortest(piece.Tags.back()) + ")");
        piece.Tags.push_back(first);
        piece.TagLines.push_back(lineNo);
        values.push_back(second);
    }
}

// Pieces of more than this are worth a second thread.
constexpr size_t SplitSize = 4 << 20;

} // namespace

namespace {

/// The spacing a file's leading comment lines give as "tau0 <seconds> s" (the
/// program's phase export writes it there); 0 when none does.
double Tau0FromComments(std::string_view text)
{
    constexpr std::string_view Key = "tau0 ";
    size_t pos = 0;
    while (pos < text.size() && text[pos] == '#') {
        const size_t eol = text.find('\n', pos);
        const std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        const size_t k = line.find(Key);
        if (k != std::string_view::npos) {
            const char* first = line.data() + k + Key.size();
            const char* last = line.data() + line.size();
            double tau0 = 0;
            const auto [p, ec] = std::from_chars(first, last, tau0);
            if (ec == std::errc() &&
                std::string_view(p, static_cast<size_t>(last - p)).substr(0, 2) == " s" &&
                std::isfinite(tau0) && tau0 > 0)
                return tau0;
        }
        if (eol == std::string_view::npos)
            break;
        pos = eol + 1;
    }
    return 0;
}

} // namespace

TPlainSeriesReader::TPlainSeriesReader(const TOptions& options) : options_(options) {}

void TPlainSeriesReader::Add(std::string_view text, const std::string& name, const TReadProgress& progress,
                             const std::function<void(std::string_view)>& done)
{
    if (files_.size() >= 65535)
        throw EStabilityInput(name + ": too many files");
    const auto fileIndex = static_cast<uint16_t>(files_.size());
    if (files_.empty())
        commentTau0_ = Tau0FromComments(text);
    files_.push_back(name);
    const double density = LineDensity(text);
    const auto lines = static_cast<size_t>(std::min(static_cast<double>(text.size()) * density * 1.1 + 16,
                                                    static_cast<double>(options_.MaxPoints)));

    // Two pieces at once for a large file: the second starts after the line
    // break nearest the middle and goes into its own series, joined after.
    std::vector<TPiece> pieces(1);
    pieces[0].Text = text;
    pieces[0].Values = &values_;
    std::vector<double> secondValues;
    if (text.size() >= SplitSize && std::thread::hardware_concurrency() >= 2) {
        const size_t cut = text.find('\n', text.size() / 2);
        if (cut != std::string_view::npos && cut + 1 < text.size()) {
            pieces.resize(2);
            pieces[0].Text = text.substr(0, cut + 1);
            pieces[1].Text = text.substr(cut + 1);
            pieces[1].Values = &secondValues;
            MakeRoom(secondValues,
                     static_cast<size_t>(static_cast<double>(pieces[1].Text.size()) * density * 1.1) + 16);
        }
    }
    MakeRoom(values_, lines);
    const int64_t maxPoints = options_.MaxPoints;
    std::thread helper;
    if (pieces.size() == 2)
        helper = std::thread([&pieces, maxPoints, &done] { ReadPiece(pieces[1], maxPoints, {}, done); });
    const double share =
        static_cast<double>(text.size()) / static_cast<double>(std::max<size_t>(pieces[0].Text.size(), 1));
    std::function<void(size_t)> pieceProgress;
    if (progress)
        pieceProgress = [&](size_t bytes) {
            progress(std::min(text.size(), static_cast<size_t>(static_cast<double>(bytes) * share)),
                     text.size(), name);
        };
    ReadPiece(pieces[0], maxPoints, pieceProgress, done);
    if (helper.joinable())
        helper.join();

    // Join the pieces in order; the first problem in the file is the one told.
    for (size_t k = 0; k < pieces.size(); ++k) {
        TPiece& piece = pieces[k];
        // Line numbers of a later piece count on from the lines before it,
        // counted only when a line must be named or a tag placed.
        uint32_t firstLine = 1;
        const bool needLines = piece.FailLine != 0 || !piece.Tags.empty() ||
                               (piece.Columns != 0 && columns_ != 0 && piece.Columns != columns_);
        if (k > 0 && needLines) {
            for (const char* c = text.data();
                 (c = static_cast<const char*>(
                      std::memchr(c, '\n', static_cast<size_t>(piece.Text.data() - c)))) != nullptr;
                 ++c)
                ++firstLine;
        }
        auto fail = [&](uint32_t line, const std::string& why, std::string_view excerpt) {
            std::string shown(excerpt.substr(0, 100));
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 32)
                    c = '?';
            throw EStabilityInput(name + ":" + std::to_string(firstLine + line - 1) + ": " + why + ": \"" +
                                  shown + "\"");
        };
        auto lineText = [&](uint32_t line) {
            size_t pos = 0;
            for (uint32_t i = 1; i < line; ++i)
                pos = piece.Text.find('\n', pos) + 1;
            std::string_view t = piece.Text.substr(pos, piece.Text.find('\n', pos) - pos);
            if (!t.empty() && t.back() == '\r')
                t.remove_suffix(1);
            return t;
        };
        // A piece that disagrees with what came before fails at its first value line.
        if (piece.Columns != 0 && columns_ != 0 && piece.Columns != columns_)
            if (piece.FailLine == 0 || piece.FailLine > piece.FirstDataLine)
                fail(piece.FirstDataLine,
                     columns_ == 1 ? "two columns where the file began with one"
                                   : "one column where the file began with two (time tag, value)",
                     lineText(piece.FirstDataLine));
        if (!piece.Tags.empty() && !tags_.empty() && !(piece.Tags.front() > tags_.back()))
            if (piece.FailLine == 0 || piece.FailLine > piece.FirstDataLine)
                fail(piece.FirstDataLine,
                     "the time tag does not increase (previous " + Shortest(tags_.back()) + ")",
                     lineText(piece.FirstDataLine));
        if (piece.FailLine != 0)
            fail(piece.FailLine, piece.Why, piece.FailText);
        if (columns_ == 0)
            columns_ = piece.Columns;
        if (piece.Values != &values_)
            values_.insert(values_.end(), piece.Values->begin(), piece.Values->end());
        tags_.insert(tags_.end(), piece.Tags.begin(), piece.Tags.end());
        for (const uint32_t line : piece.TagLines) {
            tagLines_.push_back(firstLine + line - 1);
            tagFiles_.push_back(fileIndex);
        }
    }
    if (static_cast<int64_t>(values_.size()) > options_.MaxPoints)
        throw EStabilityInput(name + ": more than " + std::to_string(options_.MaxPoints) + " points");
    if (progress)
        progress(text.size(), text.size(), name);
}

TSeriesData TPlainSeriesReader::Finish()
{
    TSeriesData out;
    out.Frequency = options_.Frequency;
    if (values_.empty())
        throw EStabilityInput((files_.empty() ? std::string("input") : files_.front()) + ": no values");
    if (columns_ == 1 || tags_.size() < 2) {
        out.Tau0 = options_.Tau0 > 0 ? options_.Tau0 : commentTau0_ > 0 ? commentTau0_ : 1.0;
        if (options_.Tau0 <= 0 && commentTau0_ > 0)
            out.Notes.push_back("tau0 " + Shortest(commentTau0_) + " s from the file's comment");
        else if (options_.Tau0 <= 0)
            out.Notes.push_back("tau0 1 s assumed; give the spacing with --tau0");
        out.Values = std::move(values_);
        out.Gaps = CountNanRuns(out.Values);
        return out;
    }

    double tau0 = options_.Tau0;
    if (tau0 <= 0) {
        // The most common step: the median, which missing points do not move.
        std::vector<double> steps(tags_.size() - 1);
        for (size_t i = 1; i < tags_.size(); ++i)
            steps[i - 1] = tags_[i] - tags_[i - 1];
        auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), mid, steps.end());
        tau0 = *mid;
        out.Notes.push_back("tau0 " + Shortest(tau0) + " s from the time tags");
    }
    if (!(tau0 > 0) || !std::isfinite(tau0))
        throw EStabilityInput(files_.front() + ": tau0 from the time tags is " + Shortest(tau0) +
                              " s; give it with --tau0");
    out.Tau0 = tau0;
    out.Values.reserve(values_.size());
    out.Values.push_back(values_[0]);
    for (size_t i = 1; i < tags_.size(); ++i) {
        const double steps = (tags_[i] - tags_[i - 1]) / tau0;
        auto where = [&] { return files_[tagFiles_[i]] + ":" + std::to_string(tagLines_[i]); };
        if (steps < 0.5)
            throw EStabilityInput(where() + ": the time tag is only " + Shortest(tags_[i] - tags_[i - 1]) +
                                  " s after the previous one, less than half of tau0 " + Shortest(tau0) +
                                  " s");
        // Times come a whole number of spacings apart (missing points make
        // more than one); steps that fall between are no times at all, but,
        // say, a decimal split of numbers read as a tag and a value.
        if (std::fabs(steps - std::nearbyint(steps)) > TagStepTolerance)
            throw EStabilityInput(where() + ": the time tags are no times: this step is " + Shortest(steps) +
                                  " times tau0 " + Shortest(tau0) +
                                  " s, not a whole number (a number with a decimal comma reads as time tag "
                                  "and value; write it with a decimal point, or give --tau0)");
        if (steps > 1.5) {
            const double missing = std::nearbyint(steps) - 1;
            if (missing + static_cast<double>(out.Values.size()) >= static_cast<double>(options_.MaxPoints))
                throw EStabilityInput(where() + ": the step of the time tags would leave more than " +
                                      std::to_string(options_.MaxPoints) + " points; is tau0 right?");
            out.Values.resize(out.Values.size() + static_cast<size_t>(missing), Nan);
        }
        out.Values.push_back(values_[i]);
    }
    out.Gaps = CountNanRuns(out.Values);
    return out;
}
