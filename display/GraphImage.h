#pragma once
// The sweeping graph's picture: 1002 columns, one per report, drawn column by
// column into an offscreen image that the graph widget only copies to the
// screen. The drawing follows the old canvas rules: lines leave out their end
// point, dotted lines and text fill their gaps with the white background.

#include <array>
#include <memory>
#include <string>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>

#include "display/GraphScale.h"

class QPainter;

class TGraphImage {
public:
    static constexpr int Width = 1002;
    static constexpr int DefaultHeight = 314;
    static constexpr int MaxTraceChannel = 24;

    explicit TGraphImage(int height = DefaultHeight);
    ~TGraphImage();
    TGraphImage(const TGraphImage&) = delete;
    TGraphImage& operator=(const TGraphImage&) = delete;

    const QImage& Image() const { return image_; }
    int Height() const { return image_.height(); }

    /// Follows the display panel's height. A new height starts a blank white
    /// picture: the old traces belong to another centre line and scale.
    void SetHeight(int height);

    /// Unit labels drawn at every grid line (Latin-1 texts).
    void SetUnitLabels(const TGraphUnitLabels& labels);

    /// One painter is kept open for all columns of a display tick; the draw
    /// operations need an open pass. Nesting is allowed.
    void BeginPass();
    void EndPass();

    /// Eraser, grid line with time and unit labels and cursor (only while
    /// erasing), then the horizontal grid dashes of column x.
    void DrawGridColumn(int x, bool eraseMode, int intervalMs, const TFormatSettings& fmt);

    /// Channel's segment at column x ending at the given pixel row.
    void DrawTrace(int channel, int x, int row);

    /// The channel is not drawn in this column: its next point starts anew.
    void ForgetTrace(int channel) { lastY_.at(channel) = -1; }
    /// Last drawn row of a channel, -1 when it has no previous point.
    int LastY(int channel) const { return lastY_.at(channel); }

private:
    void DrawText(int left, int top, const QString& text);

    QImage image_;
    std::unique_ptr<QPainter> painter_;
    int passDepth_ = 0;
    std::array<int, MaxTraceChannel + 1> lastY_{};
    std::array<QPen, MaxTraceChannel + 1> tracePens_;
    QPen eraserPen_, gridLinePen_, cursorPen_, textPen_;
    QColor dashColour_;
    QFont font_;
    QString zeroLabel_, plusLabel_, minusLabel_;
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
