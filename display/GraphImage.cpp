#include "display/GraphImage.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "shell/ProgramValues.h"

namespace {

constexpr QRgb Silver = 0xC0C0C0;

/// Offsets of the labels from the rows they belong to.
constexpr int TimeLabelAboveBottom = 15;
constexpr int ZeroLabelAbove = 15;
constexpr int PlusLabelAbove = 115;
constexpr int MinusLabelBelow = 85;
constexpr int UnitLabelLeft = 2;
constexpr int CursorAhead = 3;

/// A dotted cosmetic pen of the old canvas: three pixels on, three off; a
/// wider pen scales its dots with its width.
QPen DottedPen(QColor colour, int width)
{
    QPen pen(colour);
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    if (width <= 1)
        pen.setDashPattern({3, 3});
    else
        pen.setDashPattern({1, 1});
    return pen;
}

QPen SolidPen(QColor colour)
{
    QPen pen(colour);
    pen.setWidth(1);
    // Flat caps leave out a line's end point, as the canvas' LineTo does.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

int ClampHeight(int height)
{
    return std::max(height, 1);
}

} // namespace

TGraphImage::TGraphImage(int height)
    : image_(TGraphImage::Width, ClampHeight(height), QImage::Format_RGB32),
      eraserPen_(SolidPen(Qt::white)), gridLinePen_(DottedPen(QColor::fromRgb(Silver), 1)),
      cursorPen_(DottedPen(Qt::black, 2)), textPen_(Qt::black), dashColour_(QColor::fromRgb(Silver))
{
    image_.fill(Qt::white);
    lastY_.fill(-1);
    for (int ch = 0; ch <= MaxTraceChannel; ++ch)
        tracePens_[ch] = SolidPen(QColor::fromRgb(ChannelColour[ch]));
    // The canvas' default font: a small sans serif, drawn without smoothing.
    font_.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("DejaVu Sans")});
    font_.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    font_.setPixelSize(11);
    SetUnitLabels(GraphUnitLabels(TGraphQuantity::PhaDiff, 200, TFormatSettings{}));
}

TGraphImage::~TGraphImage() = default;

void TGraphImage::SetHeight(int height)
{
    height = ClampHeight(height);
    if (height == image_.height())
        return;
    const bool open = passDepth_ > 0;
    if (open)
        painter_.reset();
    image_ = QImage(Width, height, QImage::Format_RGB32);
    image_.fill(Qt::white);
    lastY_.fill(-1);
    if (open) {
        passDepth_ = 0;
        BeginPass();
    }
}

void TGraphImage::SetUnitLabels(const TGraphUnitLabels& labels)
{
    zeroLabel_ = QString::fromLatin1(labels.Zero);
    plusLabel_ = QString::fromLatin1(labels.Plus);
    minusLabel_ = QString::fromLatin1(labels.Minus);
}

void TGraphImage::BeginPass()
{
    if (passDepth_++ > 0)
        return;
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
    // Gaps of dotted lines and the cells of texts are filled with white.
    painter_->setBackgroundMode(Qt::OpaqueMode);
    painter_->setBackground(Qt::white);
    painter_->setFont(font_);
}

void TGraphImage::EndPass()
{
    if (passDepth_ == 0 || --passDepth_ > 0)
        return;
    painter_.reset();
}

void TGraphImage::DrawText(int left, int top, const QString& text)
{
    QPainter& p = *painter_;
    p.setPen(textPen_);
    p.drawText(left, top + QFontMetrics(font_).ascent(), text);
}

void TGraphImage::DrawGridColumn(int x, bool eraseMode, int intervalMs, const TFormatSettings& fmt)
{
    TGraphPass pass(*this);
    QPainter& p = *painter_;
    const int h = image_.height();
    if (eraseMode) {
        if (x % 100 != 99) {
            // Erase one column ahead of the cursor. Columns 1000 and 1001 clear
            // columns 1 and 2: the sweep's first columns are cleared early.
            const int ex = (x + 1) % 1000;
            p.setPen(eraserPen_);
            p.drawLine(ex, 0, ex, h);
        } else {
            p.setPen(gridLinePen_);
            p.drawLine(x + 1, 0, x + 1, h);
            const QString time = QString::fromLatin1(GraphTimeLabel(x, intervalMs, fmt));
            DrawText(x - QFontMetrics(font_).horizontalAdvance(time), h - TimeLabelAboveBottom, time);
            const int y0 = GraphCentreRow(h);
            DrawText(UnitLabelLeft, y0 - ZeroLabelAbove, zeroLabel_);
            DrawText(UnitLabelLeft, y0 - PlusLabelAbove, plusLabel_);
            DrawText(UnitLabelLeft, y0 + MinusLabelBelow, minusLabel_);
        }
        p.setPen(cursorPen_);
        p.drawLine(x + CursorAhead, 0, x + CursorAhead, h);
    }
    if ((x / 3) % 2 == 1) {
        const int m = h / 2;
        for (int y = m + (m - m % 100); y >= 0; y -= 100)
            p.fillRect(x, y, 2, 1, dashColour_);
    }
}

void TGraphImage::DrawTrace(int channel, int x, int row)
{
    TGraphPass pass(*this);
    QPainter& p = *painter_;
    int& last = lastY_.at(channel);
    if (last == -1 || x == 0) {
        last = row;
        p.fillRect(x, row, 1, 1, tracePens_[channel].color());
        return;
    }
    p.setPen(tracePens_[channel]);
    p.drawLine(x, last, x + 1, row + 1);
    last = row;
}
