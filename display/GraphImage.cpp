#include "display/GraphImage.h"

#include <algorithm>
#include <cstdlib>

#include <QPainter>

#include "base/ProgramValues.h"

namespace {

constexpr uint32_t Opaque = 0xFF000000;
constexpr uint32_t WhitePixel = Opaque | 0xFFFFFF;
constexpr uint32_t BlackPixel = Opaque | 0x000000;
constexpr uint32_t SilverPixel = Opaque | 0xC0C0C0;

/// Offsets of the labels from the rows they belong to.
constexpr int TimeLabelAboveBottom = 15;
constexpr int StampPad = 2; // room around a label stamp for glyphs reaching past the text's box
constexpr int ZeroLabelAbove = 15;
constexpr int PlusLabelAbove = 115;
constexpr int MinusLabelBelow = 85;
constexpr int UnitLabelLeft = 2;

/// The cursor runs three columns ahead; its pen is two pixels wide and
/// covers the column before its position too.
constexpr int CursorAhead = 3;
/// A dotted one-pixel pen: three pixels on, three off. The two-pixel cursor
/// pen's dots are as long as it is wide.
constexpr int GridDots = 3;
constexpr int CursorDots = 2;

QFont LabelFont()
{
    // The canvas' default font: a small sans serif, drawn without smoothing.
    QFont font;
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    font.setPixelSize(11);
    return font;
}

QImage BlankImage(int height)
{
    QImage image(TGraphImage::Width, std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TGraphImage::TGraphImage(int height) : image_(BlankImage(height)), font_(LabelFont()), metrics_(font_)
{
    height_ = image_.height();
    lastY_.fill(-1);
    for (int ch = 0; ch <= MaxTraceChannel; ++ch)
        traceColour_[ch] = Opaque | ChannelColour[ch];
    SetUnitLabels(GraphUnitLabels(TGraphQuantity::PhaDiff, 200, TFormatSettings{}));
}

std::vector<TGraphImage::TColumns> TGraphImage::TakeChanged()
{
    std::vector<TColumns> taken;
    taken.swap(changed_);
    return taken;
}

void TGraphImage::Touch(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, Width - 1);
    if (first > last)
        return;
    if (first <= unitLabelsLast_)
        unitLabelsStale_ = true;
    // The traces of a column lie in the range its grid column opened.
    if (!changed_.empty() && first >= changed_.back().First && last <= changed_.back().Last)
        return;
    // Columns come in sweep order: most touches extend the last range.
    for (TColumns& c : changed_) {
        if (first <= c.Last + 1 && last >= c.First - 1) {
            c.First = std::min(c.First, first);
            c.Last = std::max(c.Last, last);
            return;
        }
    }
    if (changed_.size() >= 8) { // labels all over: one range for all of it
        changed_.assign(1, TColumns{0, Width - 1});
        return;
    }
    changed_.push_back({first, last});
}

void TGraphImage::SetHeight(int height)
{
    height = std::max(height, 1);
    if (height == image_.height())
        return;
    Touch(0, Width - 1);
    image_ = BlankImage(height);
    height_ = height;
    lastY_.fill(-1);
    if (passDepth_ > 0) {
        bits_ = reinterpret_cast<uint32_t*>(image_.bits());
        stride_ = static_cast<int>(image_.bytesPerLine() / 4);
    }
}

void TGraphImage::Clear()
{
    Touch(0, Width - 1);
    image_.fill(Qt::white);
    lastY_.fill(-1);
    erasedLast_ = -1;
    if (passDepth_ > 0) {
        bits_ = reinterpret_cast<uint32_t*>(image_.bits());
        stride_ = static_cast<int>(image_.bytesPerLine() / 4);
    }
}

void TGraphImage::SetUnitLabels(const TGraphUnitLabels& labels)
{
    const QString zero = QString::fromLatin1(labels.Zero);
    const QString plus = QString::fromLatin1(labels.Plus);
    const QString minus = QString::fromLatin1(labels.Minus);
    if (zero == zeroLabel_ && plus == plusLabel_ && minus == minusLabel_)
        return;
    zeroLabel_ = zero;
    plusLabel_ = plus;
    minusLabel_ = minus;
    unitLabelsStale_ = true;
}

void TGraphImage::BeginPass()
{
    if (passDepth_++ > 0)
        return;
    // bits() detaches the image from any copy taken since the last pass.
    bits_ = reinterpret_cast<uint32_t*>(image_.bits());
    stride_ = static_cast<int>(image_.bytesPerLine() / 4);
}

void TGraphImage::EndPass()
{
    if (passDepth_ == 0 || --passDepth_ > 0)
        return;
    bits_ = nullptr;
}

void TGraphImage::VerticalLine(int x, uint32_t colour, int dash)
{
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(Width))
        return;
    uint32_t* p = bits_ + x;
    if (dash == 0) {
        for (int y = 0; y < height_; ++y, p += stride_)
            *p = colour;
        return;
    }
    // runs of dash pixels, alternately in colour and white
    uint32_t current = colour;
    for (int y = 0, run = 0; y < height_; ++y, p += stride_) {
        if (run == dash) {
            current = current == colour ? WhitePixel : colour;
            run = 0;
        }
        *p = current;
        ++run;
    }
}

void TGraphImage::Line(int x0, int y0, int x1, int y1, uint32_t colour)
{
    // Bresenham along the longer axis, stopping before the end point.
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int x = x0, y = y0;
    if (dx >= dy) {
        int err = dx / 2;
        for (int i = 0; i < dx; ++i) {
            Plot(x, y, colour);
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        }
    } else {
        int err = dy / 2;
        for (int i = 0; i < dy; ++i) {
            Plot(x, y, colour);
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
}

TGraphImage::TLabelStamp TGraphImage::Stamp(const QString& text)
{
    if (const auto it = stamps_.constFind(text); it != stamps_.constEnd())
        return *it;
    if (stamps_.size() >= 64) // time labels of many gate intervals
        stamps_.clear();
    TLabelStamp stamp;
    stamp.Advance = metrics_.horizontalAdvance(text);
    stamp.Image = QImage(stamp.Advance + 2 * StampPad, metrics_.height() + 2 * StampPad,
                         QImage::Format_ARGB32_Premultiplied);
    stamp.Image.fill(Qt::transparent);
    QPainter p(&stamp.Image);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Texts fill their cells with white, which clears what was under them.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setPen(Qt::black);
    p.setFont(font_);
    p.drawText(StampPad, StampPad + metrics_.ascent(), text);
    p.end();
    stamps_.insert(text, stamp);
    return stamp;
}

void TGraphImage::DrawLabels(int x, int intervalMs, const TFormatSettings& fmt)
{
    QPainter p(&image_);
    // Each label by its left edge and the top of its text.
    const auto put = [&](const TLabelStamp& stamp, int left, int top) {
        p.drawImage(left - StampPad, top - StampPad, stamp.Image);
    };
    const auto putAt = [&](const TLabelStamp& stamp, int left, int top) {
        put(stamp, left, top);
        Touch(left - StampPad, left - StampPad + stamp.Image.width() - 1);
    };
    const TLabelStamp time = Stamp(QString::fromLatin1(GraphTimeLabel(x, intervalMs, fmt)));
    putAt(time, x - time.Advance, height_ - TimeLabelAboveBottom);
    if (!unitLabelsStale_)
        return;
    const int y0 = GraphCentreRow(height_);
    const TLabelStamp zero = Stamp(zeroLabel_), plus = Stamp(plusLabel_), minus = Stamp(minusLabel_);
    putAt(zero, UnitLabelLeft, y0 - ZeroLabelAbove);
    putAt(plus, UnitLabelLeft, y0 - PlusLabelAbove);
    putAt(minus, UnitLabelLeft, y0 + MinusLabelBelow);
    unitLabelsLast_ = UnitLabelLeft - StampPad +
                      std::max({zero.Image.width(), plus.Image.width(), minus.Image.width()}) - 1;
    unitLabelsStale_ = false;
}

void TGraphImage::DrawGridColumn(int x, bool eraseMode, int intervalMs, const TFormatSettings& fmt,
                                 bool cursor)
{
    TGraphPass pass(*this);
    // The column, the grid line after it and the cursor ahead of it.
    Touch(x, x + CursorAhead);
    if (eraseMode) {
        if (x % 100 != 99) {
            // Erase one column ahead of the cursor. Columns 1000 and 1001 clear
            // columns 1 and 2: the sweep's first columns are cleared early.
            const int erased = (x + 1) % 1000;
            // Cleared ahead: taken in order, or the rest is not trusted.
            if (erased == erasedFirst_ && erased <= erasedLast_) {
                erasedFirst_ = erased + 1;
            } else {
                erasedLast_ = -1;
                VerticalLine(erased, WhitePixel, 0);
                Touch(erased, erased);
            }
        } else {
            erasedLast_ = -1;
            VerticalLine(x + 1, SilverPixel, GridDots);
            DrawLabels(x, intervalMs, fmt);
        }
        if (cursor) {
            VerticalLine(x + CursorAhead - 1, BlackPixel, CursorDots);
            VerticalLine(x + CursorAhead, BlackPixel, CursorDots);
        }
    }
    if ((x / 3) % 2 == 1) {
        const int m = height_ / 2;
        for (int y = m + (m - m % 100); y >= 0; y -= 100) {
            Plot(x, y, SilverPixel);
            Plot(x + 1, y, SilverPixel);
        }
    }
}

void TGraphImage::EraseAhead(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, Width - 1);
    erasedFirst_ = first;
    erasedLast_ = last;
    if (first > last)
        return;
    TGraphPass pass(*this);
    Touch(first, last);
    const auto count = static_cast<size_t>(last - first + 1);
    for (int y = 0; y < height_; ++y)
        std::fill_n(bits_ + static_cast<ptrdiff_t>(y) * stride_ + first, count, WhitePixel);
}

void TGraphImage::DrawTrace(int channel, int x, int row)
{
    TGraphPass pass(*this);
    int& last = lastY_.at(channel);
    // Rows beyond the picture are not visible; keeping them close bounds the line's length.
    row = std::clamp(row, -1, height_);
    const uint32_t colour = traceColour_[channel];
    Touch(x, x + 1);
    if (last == -1 || x == 0)
        Plot(x, row, colour);
    else
        Line(x, last, x + 1, row + 1, colour);
    last = row;
}
