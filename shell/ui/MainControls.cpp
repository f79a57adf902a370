#include "shell/ui/MainControls.h"

#include <QRadioButton>

TGraphQuantity TMainControls::GraphQuantity() const
{
    if (RadioButtonRelFre->isChecked())
        return TGraphQuantity::RelFre;
    if (RadioButtonAbsFre->isChecked())
        return TGraphQuantity::AbsFre;
    return TGraphQuantity::PhaDiff;
}

void TMainControls::SelectGraphQuantity(TGraphQuantity quantity) const
{
    switch (quantity) {
    case TGraphQuantity::PhaDiff:
        RadioButtonPhaDiff->setChecked(true);
        break;
    case TGraphQuantity::RelFre:
        RadioButtonRelFre->setChecked(true);
        break;
    case TGraphQuantity::AbsFre:
        RadioButtonAbsFre->setChecked(true);
        break;
    }
}
