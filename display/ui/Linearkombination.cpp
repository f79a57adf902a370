#include "display/ui/Linearkombination.h"

#include <QGridLayout>
#include <QLabel>

#include "widgets/KeyFilterEdit.h"
#include "widgets/UiFeedback.h"
#include "base/CommonTypes.h"
#include "measurement/ZVM_DataManagement.h"

namespace {

/// The channel is the number in the 15th and 16th characters of the edit's name.
int ChannelOf(const QObject* edit)
{
    bool ok = false;
    const int k = edit->objectName().mid(14, 2).toInt(&ok);
    return ok ? k : 0;
}

} // namespace

TFormLinComb::TFormLinComb(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormLinComb"));
    setWindowTitle(QStringLiteral("ZVRA :  Linear Combination"));
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setVerticalSpacing(2);
    for (int k = 1; k <= Channels; ++k) {
        auto* label = new QLabel(QStringLiteral("Ch %1:").arg(k), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new TKeyFilterEdit(this);
        edit->setObjectName(QStringLiteral("EdtLinCombMult%1").arg(k, 2, 10, QLatin1Char('0')));
        edit->setText(QStringLiteral("???"));
        edit->setFixedWidth(120);
        edit->setAlignment(Qt::AlignRight);
        edit->OnKeyPress = [this, edit](char& key) { EdtLinCombMultKeyPress(edit, key); };
        grid->addWidget(label, k - 1, 0);
        grid->addWidget(edit, k - 1, 1);
        edits_[static_cast<size_t>(k - 1)] = edit;
    }
}

TKeyFilterEdit* TFormLinComb::EdtLinCombMult(int channel) const
{
    return channel >= 1 && channel <= Channels ? edits_[static_cast<size_t>(channel - 1)] : nullptr;
}

void TFormLinComb::SetMultText(int channel, const std::string& text)
{
    if (TKeyFilterEdit* edit = EdtLinCombMult(channel)) {
        edit->setText(TUiFeedback::FromBytes(text));
        edit->SetEdited(false);
    }
}

void TFormLinComb::EdtLinCombMultKeyPress(TKeyFilterEdit* sender, char& key)
{
    if (key == '\r') {
        Apply(sender);
        return;
    }
    if (key == '\b' || key == '-' || (key >= '0' && key <= '9')) {
        sender->SetEdited(true);
        return;
    }
    if (key == ',' || key == '.') {
        key = SystemFormatSettings().DecimalSeparator;
        sender->SetEdited(true);
        return;
    }
    // Codes 0..7 and every other key are discarded.
    key = 0;
    TUiFeedback::Beep();
}

void TFormLinComb::Apply(TKeyFilterEdit* sender)
{
    const TFormatSettings fmt = SystemFormatSettings();
    const std::string text = TUiFeedback::ToLatin1(sender->text());
    // The main window shows stored multipliers grouped in the same format
    // ("1,000.00"); such a text applies as it is shown, also after an edit
    // of its decimals. Separators anywhere else make it no number.
    double value = 0;
    if (!TryStrToFloat(text, value, fmt) &&
        !TryGroupedToFloat(text, value, fmt.DecimalSeparator, GroupSeparator(fmt), -1)) {
        TUiFeedback::ErrorBox(this, QStringLiteral("Illegal input: numeric entry!"));
        return;
    }
    if (!DataManagement)
        return;
    DataManagement->SetLinCombMult(ChannelOf(sender), value);
    sender->SetEdited(false);
}
