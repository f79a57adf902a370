#include "shell/ui/ProgramWindows.h"

#include <QScreen>

#include "device/ui/QZ_ConnectionSettings.h"
#include "diagnostics/ui/Fehlermeldung.h"
#include "display/ui/Clicks.h"
#include "display/ui/FDI.h"
#include "display/ui/FormStability.h"
#include "display/ui/Linearkombination.h"
#include "display/ui/Symbols.h"
#include "widgets/UiFeedback.h"

TProgramWindows::TProgramWindows(TQZ_DeviceApi& api, QWidget* mainWindow)
    : mainWindow_(mainWindow),
      connection_(std::make_unique<TFormConnectionSettings>(api, Settings, mainWindow)),
      fdi_(std::make_unique<TFormFDI>(Settings, ProgramValues)), clicks_(std::make_unique<TFormClicks>()),
      symbols_(std::make_unique<TFormSymbols>()), linComb_(std::make_unique<TFormLinComb>()),
      fehler_(std::make_unique<TFormFehler>()), stability_(std::make_unique<TFormStability>(Settings))
{
    fdi_->SetHelpWindows(symbols_.get(), clicks_.get());
}

TProgramWindows::~TProgramWindows() = default;

bool TProgramWindows::ShowConnectionDialog()
{
    return connection_->exec() == QDialog::Accepted;
}
std::string TProgramWindows::GetOpenString()
{
    return connection_->GetOpenString();
}
std::string TProgramWindows::GetConnectionText()
{
    return connection_->GetConnectionText();
}
uint32_t TProgramWindows::ConnectionColour()
{
    return connection_->GetColor();
}
bool TProgramWindows::GetRunLocalRpcServer()
{
    return connection_->GetRunLocalRpcServer();
}
bool TProgramWindows::GetRunLocalTcpServer()
{
    return connection_->GetRunLocalTcpServer();
}
uint16_t TProgramWindows::GetLocalRpcServerPort()
{
    return connection_->GetLocalRpcServerPort();
}
uint16_t TProgramWindows::GetLocalTcpServerPort()
{
    return connection_->GetLocalTcpServerPort();
}

void TProgramWindows::SetLocalServerPorts(uint16_t rpcPort, uint16_t tcpPort)
{
    connection_->SetLocalServerPorts(rpcPort, tcpPort);
}

void TProgramWindows::ShowFDIWindow()
{
    fdi_->show();
    fdi_->raise();
}

void TProgramWindows::ShowFDI()
{
    fdi_->ShowFDI();
}
void TProgramWindows::UpdateLEDs(int card, int column)
{
    fdi_->UpdateLEDs(card, column);
}
void TProgramWindows::WriteFDISettings()
{
    fdi_->WriteSettings();
}

void TProgramWindows::ShowLinComb()
{
    linComb_->show();
    linComb_->raise();
}

void TProgramWindows::SetLinCombText(int channel, const std::string& text)
{
    linComb_->SetMultText(channel, text);
}

void TProgramWindows::SetLinCombData(TZVM_DataManagement* data)
{
    // The LED window reads the digital inputs from the same data object.
    linComb_->SetDataManagement(data);
    fdi_->SetDataManagement(data);
}

void TProgramWindows::AddLine(const std::string& text, bool withTime)
{
    fehler_->AddLine(text, withTime);
}
void TProgramWindows::ShowLast()
{
    fehler_->ShowLast();
}

void TProgramWindows::ShowMessageList()
{
    if (!fehler_->isVisible() && mainWindow_) {
        // Centred on the main window the first time it appears.
        const QRect main = mainWindow_->frameGeometry();
        fehler_->move(main.center() - fehler_->rect().center());
    }
    fehler_->show();
    fehler_->raise();
}

void TProgramWindows::SetMessageListCaption(const std::string& caption)
{
    fehler_->setWindowTitle(TUiFeedback::FromBytes(caption));
}

void TProgramWindows::SetSaveFileName(const std::string& path)
{
    fehler_->SetSaveFileName(path);
}
void TProgramWindows::SetAutoSave(bool on)
{
    // Only start-up sets the stored state, and start-up waits on no one.
    fehler_->SetUnattended(true);
    fehler_->SetAutoSave(on);
    fehler_->SetUnattended(false);
}
bool TProgramWindows::AutoSave()
{
    return fehler_->GetAutoSave();
}
std::string TProgramWindows::SaveFileName()
{
    return fehler_->GetSaveFileName();
}

void TProgramWindows::ShowStability()
{
    stability_->show();
    stability_->raise();
}

void TProgramWindows::SetStabilityLive(TLiveStability* live)
{
    stability_->SetLive(live);
}
bool TProgramWindows::StabilityShownAtLastClose()
{
    return stability_->ShownAtLastClose();
}
void TProgramWindows::WriteStabilitySettings()
{
    stability_->WriteSettings();
}
