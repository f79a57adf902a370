#include "display/DisplayUpdate.h"

#include "base/CounterLimits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ProgramValues.h"

namespace {

constexpr std::array<const char*, 4> ProgressChars = {"-", "\\", "|", "/"};
constexpr int MaxFDICards = MaxCards;

} // namespace

TDisplayTexts TDisplayUpdate::Tick(std::string& statusLine, const std::string& secondsLine,
                                   const TDisplayTick& tick)
{
    TDisplayTexts texts;
    if (tick.TextShown)
        texts.LabelText = data_.GetDisplayText();
    if (statusLine.size() > MaxStatusLength) {
        statusLine.resize(MaxStatusLength);
        statusLine += " ...";
    }
    // However many reports came since the last tick, the character turns one step.
    if (tick.ReportArrived)
        ProgressIndex = (ProgressIndex + 1) % 4;
    texts.LabelString = statusLine;
    texts.LabelString += "\r\n";
    texts.LabelString += secondsLine;
    texts.LabelString += "\r\n";
    texts.LabelString += data_.GetReportText();
    texts.LabelString += '.';
    texts.ProgressIndicator = ProgressChars[ProgressIndex];
    UpdateGraph(tick);
    return texts;
}

TDisplayUpdate::TView TDisplayUpdate::ViewOf(const TDisplayTick& tick) const
{
    TView view;
    view.Quantity = tick.Quantity;
    view.Scale = tick.GraphScale;
    view.RemoveOffset = tick.RemoveOffset;
    view.Channels = tick.ChannelsEntry;
    if (view.Channels == 0 || view.Channels > MaxGraphChannels)
        view.Channels = MaxGraphChannels;
    if (tick.AutoScale) {
        const double fitted = traces_.FitScale(view.Quantity, view.RemoveOffset, view.Channels,
                                               ProgramValues.ChannelEnabled.data(), graph_.Height());
        // Nothing to fit yet (no values, or all of them zero): the scale stays.
        if (fitted > 0)
            view.Scale = fitted;
    }
    return view;
}

void TDisplayUpdate::DrawColumn(int x, bool eraseMode, bool cursor)
{
    const int height = graph_.Height();
    graph_.DrawGridColumn(x, eraseMode, ProgramValues.IntervalMs, ProgramValues.NumberFormat, cursor);
    for (int ch = 1; ch <= view_.Channels; ++ch) {
        double v;
        // A value the data object does not know (no frequency across a
        // break, no difference yet) is not drawn: the trace breaks.
        if (ProgramValues.ChannelEnabled[ch] &&
            traces_.Deflection(x, ch, view_.Quantity, view_.Scale, view_.RemoveOffset, v))
            graph_.DrawTrace(ch, x, GraphTraceRow(v, ch, height));
        else
            graph_.ForgetTrace(ch);
    }
}

void TDisplayUpdate::DrawAll()
{
    graph_.Clear();
    TGraphPass pass(graph_);
    graph_.SetUnitLabels(GraphUnitLabels(view_.Quantity, view_.Scale, ProgramValues.NumberFormat));
    if (LastDrawnColumn < 0 || LastDrawnColumn >= TGraphTraces::Columns)
        return;
    // Oldest first, as the sweep drew them: from just after the cursor round to it.
    for (int i = 1; i <= TGraphTraces::Columns; ++i) {
        const int x = (LastDrawnColumn + i) % TGraphTraces::Columns;
        if (traces_.Holds(x)) {
            DrawColumn(x, true);
        } else {
            for (int ch = 1; ch <= view_.Channels; ++ch)
                graph_.ForgetTrace(ch);
        }
    }
}

void TDisplayUpdate::PassColumnZero()
{
    // Persist mode: the sweep passing column 0 ends erasing, unless "Clr"
    // asked for one more full sweep.
    EraseMode = ClearRequested;
    ClearRequested = false;
}

void TDisplayUpdate::Redraw(const TDisplayTick& tick)
{
    view_ = ViewOf(tick);
    viewSet_ = true;
    DrawAll();
}

void TDisplayUpdate::Restart()
{
    LastDrawnColumn = 2000;
    traces_.Restart();
    for (int ch = 1; ch <= TGraphImage::MaxTraceChannel; ++ch)
        graph_.ForgetTrace(ch);
}

int TDisplayUpdate::UpdateGraph(const TDisplayTick& tick)
{
    if (!tick.GraphShown) {
        // In text view one column is taken (when the last one was drawn) and
        // the rest stay pending for the graph to catch up.
        if (data_.GetGraphColumn() == LastDrawnColumn)
            data_.NextGraphColumn();
        // The LED window follows the newest report in text view too: it
        // showed the state of the last graph column however old that was.
        if (UpdateLEDs && tick.ReportArrived) {
            const int newest = data_.NewestColumn();
            for (int card = 1; card <= std::min(tick.FDICardCount, MaxFDICards); ++card)
                UpdateLEDs(card, newest);
        }
        return 0;
    }
    int channels = tick.ChannelsEntry;
    if (channels == 0 || channels > MaxGraphChannels)
        channels = MaxGraphChannels;
    // All pending columns in one go: the report thread waits for the data
    // object's lock once per tick, not once per value.
    if (!data_.TakeGraphColumns(LastDrawnColumn, channels, columns_, nominal_))
        return 0;
    const int cards = std::min(tick.FDICardCount, MaxFDICards);
    for (const TZVM_GraphColumn& column : columns_)
        traces_.Take(column, nominal_);

    const TView view = ViewOf(tick);
    if (viewSet_ && !(view == view_)) {
        // A new scale, quantity or offset choice (or "Auto" fitting the
        // scale anew) shows on the whole picture at once.
        view_ = view;
        LastDrawnColumn = columns_.back().X;
        DrawAll();
        for (const TZVM_GraphColumn& column : columns_) {
            if (UpdateLEDs)
                for (int card = 1; card <= cards; ++card)
                    UpdateLEDs(card, column.X);
            if (column.X == 0)
                PassColumnZero();
        }
        return static_cast<int>(columns_.size());
    }
    view_ = view;
    viewSet_ = true;

    TGraphPass pass(graph_);
    graph_.SetUnitLabels(GraphUnitLabels(view_.Quantity, view_.Scale, ProgramValues.NumberFormat));
    // The cursor's two columns are drawn for every column of a sweep, and
    // the next column erases the first and draws the second again: only the
    // last column of the tick needs its cursor. Not at the sweep's ends,
    // where the eraser jumps (1000 and 1001 erase 1 and 2) and erase mode
    // may change (after column 0).
    const auto covered = [&](size_t i) {
        const int x = columns_[i].X;
        return i + 1 < columns_.size() && columns_[i + 1].X == x + 1 && x >= 1 && x <= 997;
    };
    size_t erasedThrough = 0; // the columns before this one had their erasers cleared ahead
    int drawn = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int x = columns_[i].X;
        LastDrawnColumn = x;
        if (!tick.Persist)
            EraseMode = true;
        if (EraseMode && i >= erasedThrough) {
            // A run of columns whose erasers are cleared in one go: nothing
            // but their traces and dashes comes between (no grid line with
            // its labels, no cursor before the run's last column, no jump of
            // the eraser), so no pixel comes out otherwise.
            size_t last = i;
            while (covered(last) && columns_[last].X % 100 != 99)
                ++last;
            if (last > i && (columns_[last].X % 100 == 99 || columns_[last].X > 998))
                --last;
            if (last > i) {
                graph_.EraseAhead(x + 1, columns_[last].X + 1);
                erasedThrough = last + 1;
            }
        }
        DrawColumn(x, EraseMode, !covered(i));
        if (UpdateLEDs)
            for (int card = 1; card <= cards; ++card)
                UpdateLEDs(card, x);
        if (x == 0)
            PassColumnZero();
        ++drawn;
    }
    return drawn;
}
