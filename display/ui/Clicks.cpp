#include "display/ui/Clicks.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFormClicks::TFormClicks(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormClicks"));
    setWindowTitle(QStringLiteral("FDI  Mouse Clicks"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = Memo->palette();
    p.setColor(QPalette::Base, Qt::white);
    Memo->setPalette(p);
    Memo->setPlainText(QStringLiteral("\n"
                                      "   Left click:    clears a red or yellow LED to green\n"
                                      "\n"
                                      "\n"
                                      "   Right click:  toggles between active (green/yellow/red)\n"
                                      "                                          and inactive (grey)\n"
                                      "\n"));
    layout->addWidget(Memo);
    const QFontMetrics fm(Memo->font());
    const int width =
        fm.horizontalAdvance(QStringLiteral("   Right click:  toggles between active (green/yellow/red)")) +
        40;
    setFixedSize(width, fm.lineSpacing() * 8 + 16);
}
