#pragma once
// The headless part of the connection dialog: the open string and the
// connection text built from the dialog's fields, the stored choices, the
// connection type rules, the remote server address and the device list.
// The dialog window only shows and edits what this class keeps.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TZVSettings;
class TQZ_DeviceApi;

/// What the dialog's fields show at the moment of the question.
struct TQZ_ConnectionFields {
    int ConnectionType = 1;
    std::string DeviceName;       ///< text of ComboPort; empty when no device is chosen
    bool DeviceListEmpty = true;  ///< ComboPort has no entries
    std::string RemoteIP;         ///< text of RemoteIP
    std::string LocalDataPort;    ///< text of LocalDataPort
    std::string RemoteServerText; ///< text of RemoteServerIPPort
    std::string RecordingFile;    ///< text of LocalFilename: the recording to replay
    /// The replay's pace: as fast as asked instead of real time.
    bool ReplayAsFastAsPossible = false;
    bool ReplayLoop = false; ///< state of cbLoopForEver
    int UserIdIndex = 0;     ///< item index of ComboUserID; 0 = "Default", -1 = none
};

/// The dialog's fields that belong to one connection type only.
enum class TQZ_ConnectionField { RemoteIP, LocalDataPort, RemoteServer };

/// The dialog's stored choices as read at creation.
struct TQZ_StoredConnection {
    std::string Port;
    int32_t UserID = 0;
    uint32_t Colour = 0; ///< 0xRRGGBB
    bool RunLocalRpcServer = false;
    std::string LocalRpcServerPort;
    bool RunLocalTcpServer = false;
    std::string LocalTcpServerPort;
    std::string RemoteIP;
    std::string LocalDataPort;
    std::string LocalFilename;
    bool FileLoop = false;
    bool FileAsFastAsPossible = false;
    int ConnectionType = 1;
};

/// What OK stores.
struct TQZ_OkValues {
    std::string Port;
    int32_t UserID = 0;
    uint32_t Colour = 0; ///< 0xRRGGBB
    bool RunLocalRpcServer = false;
    bool RunLocalTcpServer = false;
    std::string LocalFilename;
    bool FileLoop = false;
    bool FileAsFastAsPossible = false;
};

/// The device list as the library gave it, with the saved name preselected.
struct TQZ_DeviceList {
    std::vector<std::string> Names;
    int Selected = -1;       ///< index of the saved "Port" name, -1 when absent
    std::string FailureText; ///< "Enumerate Devices failed: ..." for the user, else empty
};

class TQZ_ConnectionModel {
public:
    /// The connection type that replays a recorded report file.
    static constexpr int RecordingType = 4;
    /// Items of ComboUserID; index 0 sends no user ID.
    static constexpr std::array<const char*, 5> UserIdItems = {"Default", "1", "2", "3", "4"};
    /// The library's enumeration option that the dialog passes unchanged.
    static constexpr int EnumerateOption = 3;

    explicit TQZ_ConnectionModel(TZVSettings& settings);

    /// Reads every key of the dialog (a missing key is added with its
    /// default), takes the remote server address and the connection type, and
    /// writes the connection type back.
    TQZ_StoredConnection Load();
    /// OK: writes "Port", "UserID", "PortColor", the two server switches,
    /// "LocalFilename", "FileLoop" and "FilePace".
    void StoreOk(const TQZ_OkValues& values);

    /// Takes a radio button's tag; values outside 1..6 and the disabled 5
    /// become 1. Writes the result to "ConnectionType" and returns it.
    int SetConnectionType(int tag);
    int ConnectionType() const { return connectionType_; }
    static int NormalizeConnectionType(int tag);
    /// Whether the connection type builds its open string from the field:
    /// RemoteIP and LocalDataPort for the remote device, the remote server
    /// address for the RPC and TCP servers.
    static bool TypeUsesField(int type, TQZ_ConnectionField field);

    /// Accepts "IP" or "IP:port" and keeps the parts; logs the accepted
    /// address. Refused text leaves the last accepted address unchanged.
    bool ParseRemoteServer(std::string_view text);
    /// The field text of the last accepted address: "", "IP" or "IP:port".
    std::string ShowRemoteServer() const;
    /// Writes "RemoteServerIP" and "RemoteServerPort".
    void StoreRemoteServer();
    const std::string& RemoteServerIP() const { return remoteServerIP_; }
    const std::string& RemoteServerPort() const { return remoteServerPort_; }

    /// Port fields and RemoteIP: read and write their keys.
    std::string ReadField(const std::string& key);
    void StoreField(const std::string& key, const std::string& text);

    /// Asks the library for its devices and preselects the saved "Port".
    TQZ_DeviceList FillDeviceList(TQZ_DeviceApi& api);
    /// Splits the library's comma-separated list; each piece loses control
    /// characters and blanks at both ends; empty pieces stay.
    static std::vector<std::string> SplitDeviceList(std::string_view list);

    /// Why the recording cannot be replayed ("" when it can be read): no
    /// file chosen, a missing file, a folder, a file that cannot be opened.
    static std::string RecordingProblem(const std::string& path);

    static std::string OpenString(const TQZ_ConnectionFields& fields);
    static std::string ConnectionText(const TQZ_ConnectionFields& fields);
    /// What the "Device:" field says of an open connection: the device and
    /// its kind ("ZVM-SIM-1, simulated"; a replay by its file's name). An
    /// empty open string is the demonstration counter, the first device the
    /// library lists (demonstrationName).
    static std::string OpenedDeviceText(std::string_view openString, std::string_view demonstrationName);

    /// "PortColor" keeps red in the low byte; the program uses 0xRRGGBB.
    static uint32_t PortColorToRgb(int32_t portColor);
    static int32_t RgbToPortColor(uint32_t rgb);

private:
    TZVSettings& settings_;
    int connectionType_ = 1;
    std::string remoteServerIP_;
    std::string remoteServerPort_;
};
