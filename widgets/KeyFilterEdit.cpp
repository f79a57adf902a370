#include "widgets/KeyFilterEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

QPointer<TKeyFilterEdit> TKeyFilterEdit::refocusTarget_;

namespace {

/// A typed or pasted character as the handlers see it: Latin-1, anything
/// else as "?", which every filter refuses.
char HandlerChar(QChar c)
{
    return c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
}

} // namespace

TKeyFilterEdit::TKeyFilterEdit(QWidget* parent) : QLineEdit(parent)
{
    // Dropped text would bypass the key handler.
    setAcceptDrops(false);
}

void TKeyFilterEdit::SetEdited(bool edited)
{
    edited_ = edited;
    QPalette p = palette();
    p.setColor(QPalette::Text, edited ? QColor(Qt::red) : QGuiApplication::palette().color(QPalette::Text));
    setPalette(p);
}

bool TKeyFilterEdit::PasteText(const QString& text)
{
    if (isReadOnly())
        return false;
    QString clean = text;
    // A copied line often carries its line break; that is not part of the value.
    while (clean.endsWith(u'\n') || clean.endsWith(u'\r'))
        clean.chop(1);
    if (!OnKeyPress) {
        insert(clean);
        return true;
    }
    QString accepted;
    for (QChar c : clean) {
        // Control characters have meanings as keys (Enter applies, Esc
        // restores); inside a pasted text they are just invalid characters.
        char key = c.unicode() < 0x20 || c.unicode() == 0x7F ? '?' : HandlerChar(c);
        OnKeyPress(key);
        if (key == 0)
            return false;
        accepted += QChar(static_cast<unsigned char>(key));
    }
    insert(accepted);
    return true;
}

void TKeyFilterEdit::Refocus()
{
    refocusTarget_ = this;
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        if (refocusTarget_ == this)
            refocusTarget_ = nullptr;
    });
}

bool TKeyFilterEdit::IsEditingKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        return true;
    default:
        break;
    }
    // Shortcuts (select all, copy, cut, undo) insert nothing typed.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    // What carries no printable character is no character to filter: X11
    // gives Delete the text "\x7F", and some keys come with other control
    // characters or none at all.
    const QString text = event->text();
    return text.isEmpty() || !text.at(0).isPrint();
}

void TKeyFilterEdit::EditingKey(QKeyEvent* event)
{
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // Delete, cut and undo change the text like a typed key: edited, not applied.
    if (OnKeyPress && text() != before)
        SetEdited(true);
}

void TKeyFilterEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteText(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (!OnKeyPress) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    char key = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = '\r';
        break;
    case Qt::Key_Escape:
        key = '\x1b';
        break;
    case Qt::Key_Backspace:
        key = '\b';
        break;
    default:
        if (IsEditingKey(event)) {
            EditingKey(event);
            return;
        }
        // A key that brings several characters (a composed one) passes
        // them all through the filter, as a paste does.
        if (event->text().size() > 1) {
            PasteText(event->text());
            event->accept();
            return;
        }
        key = HandlerChar(event->text().at(0));
    }
    const char typed = key;
    OnKeyPress(key);
    event->accept();
    // Enter and Esc belong to the field: they must not close the dialog.
    if (key == 0 || key == '\r' || key == '\x1b')
        return;
    if (key == typed)
        QLineEdit::keyPressEvent(event);
    else
        insert(QString(QChar(static_cast<unsigned char>(key))));
}

void TKeyFilterEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    const auto reason = event->reason();
    // Switching windows or opening a menu is not leaving the field, and
    // neither is the focus being pulled back to a field that refused its exit.
    if (!OnExit || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (refocusTarget_ && refocusTarget_ != this)
        return;
    OnExit();
}

void TKeyFilterEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        // The toolkit names its paste item in newer versions; older ones
        // are known by the (translated) text the menu gives it.
        const bool paste = action->objectName() == QLatin1String("edit-paste") ||
                           action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste");
        if (!paste)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this,
                [this] { PasteText(QGuiApplication::clipboard()->text()); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TKeyFilterEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The X11 selection paste of the middle button.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        PasteText(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TKeyFilterEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (!OnKeyPress || event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString committed = event->commitString();
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&rest);
    PasteText(committed);
}
