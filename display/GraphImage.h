#pragma once
// The sweeping graph's picture: 1002 columns, one per report, drawn column by
// column into an offscreen image that the graph widget only copies to the
// screen. The drawing follows the old canvas rules: lines leave out their end
// point, dotted lines and texts fill their gaps with the white background.
// Lines and dots are written straight into the image's pixels (a display
// tick may draw a thousand columns); only the labels go through a painter.

#include "base/CounterLimits.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QString>

#include "display/GraphScale.h"

class TGraphImage {
public:
    static constexpr int Width = GraphColumns;
    static constexpr int DefaultHeight = 314;
    static constexpr int MaxTraceChannel = MaxChannels;

    /// Needs the GUI application object (fonts of the labels).
    explicit TGraphImage(int height = DefaultHeight);
    TGraphImage(const TGraphImage&) = delete;
    TGraphImage& operator=(const TGraphImage&) = delete;

    const QImage& Image() const { return image_; }
    int Height() const { return image_.height(); }

    /// Follows the display panel's height. A new height starts a blank white
    /// picture: the old traces belong to another centre line and scale.
    void SetHeight(int height);

    /// A blank white picture; every trace starts with a single dot again.
    void Clear();

    /// Unit labels drawn at every grid line (Latin-1 texts).
    void SetUnitLabels(const TGraphUnitLabels& labels);

    /// A pass keeps the image's pixels at hand for all columns of a display
    /// tick; each draw operation opens its own pass when none is open.
    void BeginPass();
    void EndPass();

    /// Eraser, grid line with time and unit labels and cursor (only while
    /// erasing), then the horizontal grid dashes of column x. Without cursor
    /// the caller knows that the next column drawn covers it.
    void DrawGridColumn(int x, bool eraseMode, int intervalMs, const TFormatSettings& fmt,
                        bool cursor = true);

    /// Clears columns first..last at once, row by row, ahead of the grid
    /// columns first - 1 .. last - 1 whose eraser they are: DrawGridColumn
    /// then leaves a column cleared here alone. The caller keeps the order
    /// of the pixels: nothing drawn between here and those grid columns may
    /// reach a cleared column (no labels, no cursor, no wrap of the sweep).
    /// Erasing one column after another runs down the image's rows and
    /// touches a cache line per pixel; a tick erases about a hundred.
    void EraseAhead(int first, int last);

    /// Channel's segment at column x ending at the given pixel row.
    void DrawTrace(int channel, int x, int row);

    /// Columns first..last (inclusive) of the image.
    struct TColumns {
        int First = 0;
        int Last = 0;
    };
    /// The column ranges drawn into since the last call, merged where they
    /// touch: the parts of the image a view has to copy anew. A sweep of a
    /// display tick is one range (two where it wraps at the right edge).
    std::vector<TColumns> TakeChanged();

    /// The channel is not drawn in this column: its next point starts anew.
    void ForgetTrace(int channel) { lastY_.at(channel) = -1; }
    /// Last drawn row of a channel, -1 when it has no previous point.
    int LastY(int channel) const { return lastY_.at(channel); }

private:
    void Plot(int x, int y, uint32_t colour)
    {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(Width) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(height_))
            bits_[y * stride_ + x] = colour;
    }
    /// Vertical line from row 0 to the bottom; dash > 0 makes it dotted with
    /// runs of dash pixels in colour and white.
    void VerticalLine(int x, uint32_t colour, int dash);
    /// Line from (x0, y0) to (x1, y1) without its end point.
    void Line(int x0, int y0, int x1, int y1, uint32_t colour);
    void DrawLabels(int x, int intervalMs, const TFormatSettings& fmt);
    /// Notes columns first..last as changed.
    void Touch(int first, int last);
    /// A label drawn once, its text on its white cell and the rest clear,
    /// and then copied: laying out a short text took about 0.1 ms here, and
    /// the grid draws four labels ten times a second.
    struct TLabelStamp {
        QImage Image;
        int Advance = 0;
    };
    TLabelStamp Stamp(const QString& text);

    QImage image_;
    uint32_t* bits_ = nullptr;
    int stride_ = 0;
    int height_ = 0;
    int passDepth_ = 0;
    std::array<int, MaxTraceChannel + 1> lastY_{};
    std::array<uint32_t, MaxTraceChannel + 1> traceColour_{};
    QFont font_;
    QFontMetrics metrics_;
    QString zeroLabel_, plusLabel_, minusLabel_;
    QHash<QString, TLabelStamp> stamps_;
    std::vector<TColumns> changed_;
    // The unit labels are stamped again at a grid line only when something
    // was drawn over their columns since (or their texts changed): stamping
    // them on themselves would change no pixel, yet make every tick copy
    // their columns to the screen.
    bool unitLabelsStale_ = true;
    int unitLabelsLast_ = -1; // last column of the stamped unit labels
    // Columns EraseAhead cleared that their grid columns have not reached yet.
    int erasedFirst_ = 0;
    int erasedLast_ = -1;
};

/// Keeps a drawing pass of a graph image open for a scope.
class TGraphPass {
public:
    explicit TGraphPass(TGraphImage& graph) : graph_(graph) { graph_.BeginPass(); }
    ~TGraphPass() { graph_.EndPass(); }
    TGraphPass(const TGraphPass&) = delete;
    TGraphPass& operator=(const TGraphPass&) = delete;

private:
    TGraphImage& graph_;
};
