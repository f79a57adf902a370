#pragma once
// Routes one kind of event of a widget to a handler: label clicks and the
// per-key filters of edit fields, which Qt offers no signal for.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>

class TEventHook : public QObject {
public:
    /// Return true to swallow the event.
    using THandler = std::function<bool(QObject* watched, QEvent* event)>;

    TEventHook(QObject* watched, THandler handler) : QObject(watched), handler_(std::move(handler))
    {
        watched->installEventFilter(this);
    }

    /// Label and control clicks: a left mouse press.
    static void OnClick(QObject* watched, std::function<void(QObject*)> handler)
    {
        new TEventHook(watched, [handler = std::move(handler)](QObject* w, QEvent* e) {
            if (e->type() == QEvent::MouseButtonPress) {
                handler(w);
                return true;
            }
            return false;
        });
    }

    /// Key presses as characters: 8 for Backspace, 13 for Enter, 27 for Esc,
    /// else the typed Latin-1 character. Keys without a character (arrows,
    /// Delete) pass untouched. The handler sets the key to 0 to discard it.
    static void OnKeyPress(QObject* watched, std::function<void(char&)> handler)
    {
        new TEventHook(watched, [handler = std::move(handler)](QObject*, QEvent* e) {
            if (e->type() != QEvent::KeyPress)
                return false;
            auto* k = static_cast<QKeyEvent*>(e);
            char key = 0;
            if (k->key() == Qt::Key_Backspace)
                key = 8;
            else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                key = 13;
            else if (k->key() == Qt::Key_Escape)
                key = 27;
            else if (!k->text().isEmpty() && k->text().at(0).unicode() < 256 &&
                     !(k->modifiers() & Qt::ControlModifier))
                key = static_cast<char>(k->text().at(0).unicode());
            else
                return false;
            handler(key);
            return key == 0 || key == 13;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    THandler handler_;
};
