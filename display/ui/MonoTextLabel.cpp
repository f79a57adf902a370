#include "display/ui/MonoTextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QStyleOption>
#include <QTextLayout>

TMonoTextLabel::TMonoTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TMonoTextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fontReady_ = false;
    laidOut_ = false;
    QLabel::changeEvent(event);
}

void TMonoTextLabel::PrepareFont()
{
    fontReady_ = true;
    rawFont_ = QRawFont::fromFont(font());
    QChar chars[256];
    for (int c = 0; c < 256; ++c)
        chars[c] = QChar(c);
    int count = 256;
    if (!rawFont_.isValid() || !rawFont_.glyphIndexesForChars(chars, 256, glyphs_.data(), &count) ||
        count != 256) {
        rawFont_ = QRawFont();
        return;
    }
    QList<QPointF> advances(256);
    rawFont_.advancesForGlyphIndexes(glyphs_.data(), advances.data(), 256);
    for (int c = 0; c < 256; ++c)
        advances_[c] = advances[c].x();

    // The lines' pitch and baseline as QLabel's text layout sets them: each
    // line's height plus the font's leading, the first baseline one ascent
    // down from the top.
    QTextLayout layout(QStringLiteral("x") + QChar(QChar::LineSeparator) + QStringLiteral("x"), font());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(1e6);
    first.setPosition(QPointF(0, 0));
    QTextLine second = layout.createLine();
    second.setLineWidth(1e6);
    layout.endLayout();
    ascent_ = first.ascent();
    lineHeight_ = first.height();
    pitch_ = first.height() + QFontMetricsF(font()).leading();
    if (!second.isValid() || pitch_ <= 0)
        rawFont_ = QRawFont();
}

bool TMonoTextLabel::LayOut(const QRect& area)
{
    // Top left, or centred on both axes (a single line only).
    const bool centred = alignment() == Qt::AlignCenter;
    if (textFormat() != Qt::PlainText || (alignment() != (Qt::AlignLeft | Qt::AlignTop) && !centred) ||
        margin() != 0 || (indent() > 0 || (indent() < 0 && frameWidth() != 0)) || buddy() || !isEnabled() ||
        !pixmap().isNull())
        return false;
    if (!fontReady_) {
        PrepareFont();
        laidOut_ = false;
    }
    if (!rawFont_.isValid())
        return false;
    const QString t = text();
    // A text painted again (an overlapping widget, a slow gate's report shown
    // for many ticks) keeps its glyph positions.
    if (laidOut_ && area == laidOutArea_ && t == laidOutText_)
        return true;
    laidOut_ = false;
    glyphIndexes_.clear();
    positions_.clear();
    const qreal width = area.width();
    qreal x = 0;
    qreal baseline = ascent_;
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        if (c == '\n') {
            if (centred)
                return false;
            x = 0;
            baseline += pitch_;
            // Lines below the label show nothing, however QLabel would lay them out.
            if (baseline - ascent_ >= area.height())
                break;
            continue;
        }
        // QLabel shows a carriage return as a blank.
        const char16_t shown = c == '\r' ? u' ' : c;
        if (shown > 255 || shown < 32 || (shown >= 127 && shown < 160) || glyphs_[shown] == 0)
            return false;
        if (shown != ' ') {
            glyphIndexes_.append(glyphs_[shown]);
            positions_.append(QPointF(x, baseline));
            // Lines that come near the edge are QLabel's, which wraps them.
            // Trailing blanks do not count, as in its layout.
            if (x + advances_[shown] + 1 > width)
                return false;
        }
        x += advances_[shown];
    }
    if (centred) {
        // Where QPainter::drawText puts a line centred in the area; blanks
        // (which it may or may not count at the ends) are left to QLabel.
        if (t.contains(QChar(' ')) || t.contains(QChar('\r')) || x > width || lineHeight_ > area.height())
            return false;
        const QPointF offset((width - x) / 2, (area.height() - lineHeight_) / 2);
        for (QPointF& p : positions_)
            p += offset;
    }
    laidOut_ = true;
    laidOutArea_ = area;
    laidOutText_ = t;
    return true;
}

bool TMonoTextLabel::DrawsGlyphs()
{
    return LayOut(contentsRect());
}

void TMonoTextLabel::paintEvent(QPaintEvent* event)
{
    const QRect area = contentsRect();
    if (!LayOut(area)) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    if (glyphIndexes_.isEmpty())
        return;
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(option.palette.color(foregroundRole()));
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphIndexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(area.topLeft(), run);
}
