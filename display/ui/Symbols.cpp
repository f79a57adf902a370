#include "display/ui/Symbols.h"

#include <QGridLayout>
#include <QLabel>

#include "display/FDIState.h"
#include "display/ui/LedShape.h"

TFormSymbols::TFormSymbols(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormSymbols"));
    setWindowTitle(QStringLiteral("FDI   LED Symbols"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    struct TRow {
        uint32_t Rgb;
        const char* Text;
    };
    static constexpr TRow rows[] = {
        {LedLowRgb, "the respective input currently is low"},
        {LedWasHighRgb, "the respective input is low now, but was high previously"},
        {LedHighRgb, "the respective input currently is high"},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    int row = 0;
    for (const TRow& r : rows) {
        auto* led = new TLedShape(this);
        led->setFixedSize(15, 15);
        led->SetColour(QColor::fromRgb(static_cast<QRgb>(r.Rgb)));
        grid->addWidget(led, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(r.Text), this), row, 1);
        ++row;
    }
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
