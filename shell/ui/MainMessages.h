#pragma once
// AddError, AddWarning and AddInfo: every report to the user goes to the
// debug log and, when it exists, the message list.

#include <string>

class TAuxWindows;

class TMainMessages {
public:
    explicit TMainMessages(TAuxWindows*& windows) : windows_(windows) {}

    void AddError(const std::string& text);
    void AddWarning(const std::string& text);
    void AddInfo(const std::string& text);

private:
    TAuxWindows*& windows_;
};
