#include "shell/ui/MainMessages.h"

#include "diagnostics/LogUnit.h"
#include "shell/ui/AuxWindows.h"

void TMainMessages::AddError(const std::string& text)
{
    Logger.Log("AddError: " + text);
    if (!windows_ || !windows_->HasMessageList())
        return;
    windows_->AddLine("ERROR: " + text, true);
    windows_->ShowLast();
    windows_->ShowMessageList();
}

void TMainMessages::AddWarning(const std::string& text)
{
    Logger.Log("AddWarning: " + text);
    if (!windows_ || !windows_->HasMessageList())
        return;
    windows_->AddLine("WARNING: " + text, true);
    windows_->ShowLast();
    windows_->ShowMessageList();
}

void TMainMessages::AddInfo(const std::string& text)
{
    Logger.Log("AddInfo: " + text);
    if (windows_ && windows_->HasMessageList())
        windows_->AddLine(text, true);
}
