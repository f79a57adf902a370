#pragma once
// The six windows created after the main window, in their fixed order, and
// the main window's view of them.

#include <memory>

#include "shell/ui/AuxWindows.h"

class TFormConnectionSettings;
class TQZ_DeviceApi;
class QWidget;

class TProgramWindows : public TNoAuxWindows {
public:
    /// Creates the windows; the settings file must be loaded already.
    TProgramWindows(TQZ_DeviceApi& api, QWidget* mainWindow);
    ~TProgramWindows() override;

    bool ShowConnectionDialog() override;
    std::string GetOpenString() override;
    std::string GetConnectionText() override;
    uint32_t ConnectionColour() override;
    bool GetRunLocalRpcServer() override;
    bool GetRunLocalTcpServer() override;
    uint16_t GetLocalRpcServerPort() override;
    uint16_t GetLocalTcpServerPort() override;
    void SetLocalServerPorts(uint16_t rpcPort, uint16_t tcpPort) override;

private:
    std::unique_ptr<TFormConnectionSettings> connection_;
};
