#include "display/ui/StatusLabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

qsizetype TStatusLabel::VisibleLength() const
{
    const QString& all = text();
    const bool plainTopWrap = wordWrap() && textFormat() == Qt::PlainText && (alignment() & Qt::AlignTop);
    if (!plainTopWrap || !QFontInfo(font()).fixedPitch())
        return all.size();
    const QFontMetrics metrics(font());
    const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
    const int lineSpacing = metrics.lineSpacing();
    const int width = contentsRect().width() - 2 * margin();
    const int height = contentsRect().height() - 2 * margin();
    if (advance <= 0 || lineSpacing <= 0 || width <= 0)
        return all.size();
    // A line of n printable characters takes at least ceil(n * advance /
    // width) rows, however the words break; other characters count as none.
    const int rows = height / lineSpacing + 1;
    int used = 0;
    qint64 lineWidth = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t c = all.at(i).unicode();
        if (c == u'\n') {
            used += static_cast<int>(std::max<qint64>(1, (lineWidth + width - 1) / width));
            if (used >= rows)
                return i;
            lineWidth = 0;
        } else if (c >= u' ' && c <= u'~') {
            lineWidth += advance;
        }
    }
    return all.size();
}

void TStatusLabel::paintEvent(QPaintEvent* event)
{
    const qsizetype visible = VisibleLength();
    if (visible == text().size()) {
        QLabel::paintEvent(event);
        return;
    }
    // What QLabel draws for plain text without indent (it expands tabs), only shorter.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Like QLabel, the direction comes from the text, not from the widget.
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = QStyle::visualAlignment(direction, alignment()) | Qt::TextWordWrap |
                      Qt::TextExpandTabs |
                      (direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), text().left(visible),
                          foregroundRole());
}
