#pragma once
// An edit field whose typed characters pass a key handler first, the way
// the program's number fields work: the handler sees each character (Enter
// as '\r', Esc as '\x1b', Backspace as '\b'), may replace it, or swallow it
// by setting it to 0. Pasted and composed text goes through the same handler
// character by character, so a field never holds a character its filter
// refuses; a character outside Latin-1 reaches the handler as "?", which no
// filter admits. Editing keys (Delete, arrows, Home, End, selection and the
// Ctrl shortcuts) never reach the handler: they always work. The text is red
// while edited and not yet applied.

#include <QLineEdit>
#include <QPointer>
#include <functional>

class TKeyFilterEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TKeyFilterEdit(QWidget* parent = nullptr);

    /// Key handler; set key to 0 to discard the key.
    std::function<void(char& key)> OnKeyPress;
    /// Leaving the field for another control of the same window.
    std::function<void()> OnExit;

    /// Red text while edited, the normal text colour once applied.
    void SetEdited(bool edited);
    bool IsEdited() const { return edited_; }

    /// Inserts text at the cursor as if typed; nothing is inserted when the
    /// handler refuses any character. Returns whether it was inserted.
    bool PasteText(const QString& text);

    /// Takes the focus back once the current focus change is over; leaving
    /// the field it is taken from does not count as an exit meanwhile.
    void Refocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    /// A key that moves, selects or edits without typing a character.
    static bool IsEditingKey(const QKeyEvent* event);
    void EditingKey(QKeyEvent* event);

    static QPointer<TKeyFilterEdit> refocusTarget_;
    bool edited_ = false;
};
