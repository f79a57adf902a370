#include "shell/ui/ProgramWindows.h"

#include "device/ui/QZ_ConnectionSettings.h"

TProgramWindows::TProgramWindows(TQZ_DeviceApi& api, QWidget* mainWindow)
    : connection_(std::make_unique<TFormConnectionSettings>(api, Settings, mainWindow))
{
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
