#pragma once
// Beeps and error boxes of the dialogs. Tests replace the modal box by a
// hook and count the beeps, so refused input can be checked without a
// person at the screen.

#include <QString>
#include <functional>

class QWidget;

class TUiFeedback {
public:
    using TBoxHook = std::function<void(const QString& text)>;

    /// The system beep for refused input.
    static void Beep();
    /// Beeps since the program started (for tests).
    static int BeepCount();

    /// Modal box with an error icon and OK, captioned with the application's title.
    static void ErrorBox(QWidget* parent, const QString& text);
    /// Replaces the modal box (tests); an empty hook restores it.
    static void SetErrorBoxHook(TBoxHook hook);

    /// Program text bytes as shown on screen: valid UTF-8 as UTF-8, anything else as Latin-1.
    static QString FromBytes(const std::string& bytes);
    /// Screen text as Latin-1 bytes for the debug log; other characters become "?".
    static std::string ToLatin1(const QString& text);
};
