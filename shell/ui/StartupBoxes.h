#pragma once
// The main window's boxes while the program starts. A start-up often has
// nobody in front of it (a script, a lab's overnight run): a modal box would
// hold the connection, the servers and the acquisition until someone clicks.
// Until start-up is done, what a box would say goes to the message list
// instead, held back while that list does not exist yet; outside start-up
// the real boxes are used.

#include <string>
#include <vector>

#include "shell/ui/MessageBoxes.h"

class TAuxWindows;
class TMainMessages;

class TStartupBoxes : public TMessageBoxes {
public:
    TStartupBoxes(TMainMessages& messages, TAuxWindows*& windows) : messages_(messages), windows_(windows) {}

    /// The boxes used outside start-up.
    void SetModal(TMessageBoxes* modal) { modal_ = modal; }
    /// While set, no box is shown.
    void SetStartingUp(bool on) { startingUp_ = on; }

    /// An error for the message list; held back until the list exists.
    void AddError(const std::string& text);
    /// Lists the errors held back, if the message list exists by now.
    void ListHeld();

    void ErrorBox(const std::string& text) override;
    bool YesNoBox(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ExceptionReport(const std::exception& e) override;
    void Beep() override;

private:
    TMainMessages& messages_;
    TAuxWindows*& windows_;
    TMessageBoxes* modal_ = nullptr;
    bool startingUp_ = false;
    std::vector<std::string> held_;
};
