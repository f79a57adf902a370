/*
 * Draws a round indicator in a chosen colour with a black outline and hands mouse presses to
 * OnMouseDown when one is set.
 */
#include "display/ui/LedShape.h"

#include <QMouseEvent>
#include <QPainter>

TLedShape::TLedShape(QWidget* parent) : QWidget(parent)
{
    resize(15, 15);
}

void TLedShape::SetColour(const QColor& colour)
{
    // An unchanged colour schedules no repaint.
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void TLedShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour_);
    // The half-pixel inset keeps the one-pixel antialiased outline inside the widget.
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

void TLedShape::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button());
    event->accept();
}
