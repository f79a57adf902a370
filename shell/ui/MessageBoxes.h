#pragma once
// The main window's modal boxes, captioned with the application's title.
// Tests replace them with a recording double, since a modal box would wait
// for a user.

#include <exception>
#include <string>

class QWidget;

class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    /// Error icon and OK.
    virtual void ErrorBox(const std::string& text);
    /// Question icon, Yes and No; true for Yes.
    virtual bool YesNoBox(const std::string& text);
    /// A plain message with OK.
    virtual void ShowMessage(const std::string& text);
    /// The default report of an exception that left an event handler.
    virtual void ExceptionReport(const std::exception& e);
    /// A refused key.
    virtual void Beep();

    /// The application's title: the program's file name without extension.
    static std::string Title();

    QWidget* Parent = nullptr;
};
