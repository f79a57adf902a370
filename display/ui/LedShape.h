#pragma once
// A round LED: a circle with a fill colour and a thin outline. Mouse
// presses go to a handler, as the LED window's LEDxMouseDown.

#include <QColor>
#include <QWidget>
#include <functional>

class TLedShape : public QWidget {
    Q_OBJECT

public:
    explicit TLedShape(QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const { return colour_; }

    std::function<void(TLedShape* sender, Qt::MouseButton button)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor colour_{Qt::white};
};
