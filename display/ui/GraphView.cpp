#include "display/ui/GraphView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "display/GraphImage.h"

TGraphView::TGraphView(TGraphImage& graph, QWidget* parent) : QWidget(parent), graph_(graph)
{
    setFixedWidth(TGraphImage::Width);
    // The image covers the whole widget; nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGraphView::ShowChanged()
{
    for (const TGraphImage::TColumns& c : graph_.TakeChanged())
        update(QRect(c.First, 0, c.Last - c.First + 1, height()));
}

void TGraphView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int imageBottom = graph_.Image().height();
    // A tick usually changes two ranges of columns: the swept ones and the
    // unit labels at the left. Under a clip of one rectangle the image is
    // copied line by line; under the clip of both at once the raster engine
    // would blend their whole bounding rectangle span by span and hand the
    // spans to its thread pool.
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        painter.drawImage(area, graph_.Image(), area);
        // Below a shorter image (height not followed) the widget stays white.
        if (area.bottom() >= imageBottom)
            painter.fillRect(QRect(area.left(), imageBottom, area.width(), area.bottom() - imageBottom + 1),
                             Qt::white);
    }
}

void TGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The image follows the widget's height (the display panel's).
    graph_.SetHeight(event->size().height());
}
