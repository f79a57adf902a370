#include "analysis/PlainColumnsReader.h"

#include "analysis/ColumnText.h"
#include "analysis/StabilityInputError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using columntext::IsBlank;
using columntext::ReadNumber;

TPlainColumnsReader::TPlainColumnsReader(const TOptions& options) : options_(options)
{
    values_.resize(options_.Columns.size());
}

void TPlainColumnsReader::Add(std::string_view text, const std::string& name, const TReadProgress& progress,
                              const std::function<void(std::string_view)>& done)
{
    files_.push_back(name);
    const int wanted =
        options_.Columns.empty() ? 0 : *std::max_element(options_.Columns.begin(), options_.Columns.end());
    std::vector<double> row;
    const char* const begin = text.data();
    const char* const stop = begin + text.size();
    const char* p = begin;
    int64_t lineNo = 0;
    size_t released = 0;
    while (p < stop) {
        ++lineNo;
        if ((lineNo & 0xFFFF) == 0) {
            const auto read = static_cast<size_t>(p - begin);
            if (progress)
                progress(read, text.size(), name);
            // Only the numbers are kept: the text read may go.
            if (done && read > released) {
                done(text.substr(released, read - released));
                released = read;
            }
        }
        const char* const lineStart = p;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
        const char* end = nl ? nl : stop;
        p = nl ? nl + 1 : stop;
        if (end != lineStart && end[-1] == '\r')
            --end;
        auto fail = [&](const std::string& why) {
            throw EStabilityInput(
                name + ":" + std::to_string(lineNo) + ": " + why + ": \"" +
                std::string(lineStart, static_cast<size_t>(std::min<std::ptrdiff_t>(end - lineStart, 80))) +
                "\"");
        };
        const char* q = lineStart;
        while (q != end && IsBlank(*q))
            ++q;
        if (q == end || *q == '#')
            continue;
        row.clear();
        while (q != end && *q != '#') {
            double v = 0;
            q = ReadNumber(q, end, v);
            if (!q)
                fail("column " + std::to_string(row.size() + 1) + " is not a number");
            row.push_back(v);
            // One separator between columns; blanks may pad it.
            while (q != end && IsBlank(*q))
                ++q;
            if (q != end && (*q == ',' || *q == ';')) {
                ++q;
                while (q != end && IsBlank(*q))
                    ++q;
            }
        }
        const auto width = static_cast<int>(row.size());
        if (width_ == 0) {
            if (width < wanted)
                fail("the line has " + std::to_string(width) + (width == 1 ? " column" : " columns") +
                     ", column " + std::to_string(wanted) + " was asked for");
            width_ = width;
        } else if (width != width_) {
            fail(std::to_string(width) + (width == 1 ? " column" : " columns") +
                 " where the first line had " + std::to_string(width_));
        }
        if (static_cast<int64_t>(values_.empty() ? 0 : values_[0].size()) >= options_.MaxPoints)
            fail("more than " + std::to_string(options_.MaxPoints) + " points");
        for (size_t k = 0; k < options_.Columns.size(); ++k)
            values_[k].push_back(row[static_cast<size_t>(options_.Columns[k] - 1)]);
    }
    if (progress)
        progress(text.size(), text.size(), name);
    if (done && text.size() > released)
        done(text.substr(released));
}

std::vector<TSeriesData> TPlainColumnsReader::Finish()
{
    if (values_.empty() || values_[0].empty())
        throw EStabilityInput((files_.empty() ? std::string("input") : files_.front()) + ": no values");
    std::vector<TSeriesData> out(values_.size());
    for (size_t k = 0; k < values_.size(); ++k) {
        out[k].Frequency = options_.Frequency;
        out[k].Tau0 = options_.Tau0 > 0 ? options_.Tau0 : 1.0;
        out[k].Values = std::move(values_[k]);
        out[k].Gaps = CountNanRuns(out[k].Values);
        if (options_.Tau0 <= 0)
            out[k].Notes.push_back("tau0 1 s assumed; give the spacing with --tau0");
    }
    return out;
}
