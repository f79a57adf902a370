#include "device/QZ_ConnectionModel.h"

#include "device/QZ_ConnectionChecks.h"
#include "device/QZ_DeviceApi.h"
#include "diagnostics/LogUnit.h"
#include "base/ZV_Settings.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

enum TConnectionType : int {
    ctLocalDevice = 1,
    ctRemoteDevice = 2,
    ctRemoteRpcServer = 3,
    ctLocalFile = 4,
    ctCANdevice = 5,
    ctRemoteTcpServer = 6,
};

/// Control characters and blanks count as blanks at the ends of a name.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

/// The open string before the user ID is appended.
std::string BareOpenString(const TQZ_ConnectionFields& f)
{
    switch (f.ConnectionType) {
    case ctLocalDevice:
        return f.DeviceName;
    case ctRemoteDevice:
        if (f.RemoteIP.empty())
            return {};
        return f.LocalDataPort.empty() ? f.RemoteIP : f.RemoteIP + ":" + f.LocalDataPort;
    case ctRemoteRpcServer:
        return f.RemoteServerText.empty() ? std::string() : "SERVER:" + f.RemoteServerText;
    case ctRemoteTcpServer:
        return f.RemoteServerText.empty() ? std::string() : "TCP:" + f.RemoteServerText;
    case ctLocalFile: {
        if (f.RecordingFile.empty())
            return {};
        // The library's options follow the path (which may hold blanks);
        // real time and no loop are its defaults.
        std::string open = "FILE:" + f.RecordingFile;
        if (f.ReplayAsFastAsPossible)
            open += " pace=max";
        if (f.ReplayLoop)
            open += " loop=on";
        return open;
    }
    default:
        return {};
    }
}

/// The values of "FilePace": the library's own words for the replay's pace.
constexpr const char* PaceRealTime = "realtime";
constexpr const char* PaceMax = "max";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

/// The path of a "FILE:" target: the options this program appends ("pace=",
/// "loop=", the user ID) come off its end; blanks inside the path stay.
std::string RecordingPath(std::string_view target)
{
    std::string_view rest = target;
    for (;;) {
        while (!rest.empty() && IsBlank(rest.back()))
            rest.remove_suffix(1);
        const size_t blank = rest.find_last_of(" \t");
        const std::string_view word = rest.substr(blank == std::string_view::npos ? 0 : blank + 1);
        const bool option = StartsWithNoCase(word, "pace=") || StartsWithNoCase(word, "loop=") ||
                            StartsWithNoCase(word, "userid=") || StartsWithNoCase(word, "id=");
        if (!option || blank == std::string_view::npos)
            break;
        rest = rest.substr(0, blank);
        // "USER ID=n": the word before "ID=" belongs to it.
        if (StartsWithNoCase(word, "id=")) {
            while (!rest.empty() && IsBlank(rest.back()))
                rest.remove_suffix(1);
            if (rest.size() >= 4 && StartsWithNoCase(rest.substr(rest.size() - 4), "user"))
                rest.remove_suffix(4);
        }
    }
    return Trim(rest);
}

} // namespace

TQZ_ConnectionModel::TQZ_ConnectionModel(TZVSettings& settings) : settings_(settings) {}

TQZ_StoredConnection TQZ_ConnectionModel::Load()
{
    TQZ_StoredConnection s;
    s.Port = settings_.ReadString("Port", "");
    s.UserID = settings_.ReadInteger("UserID", 0);
    s.Colour = PortColorToRgb(settings_.ReadInteger("PortColor", 0));
    s.RunLocalRpcServer = settings_.ReadBool("RunLocalRpcServer", false);
    s.LocalRpcServerPort = settings_.ReadString("LocalRpcServerPort", "");
    s.RunLocalTcpServer = settings_.ReadBool("RunLocalTcpServer", false);
    s.LocalTcpServerPort = settings_.ReadString("LocalTcpServerPort", "");
    s.RemoteIP = settings_.ReadString("RemoteIP", "");
    s.LocalDataPort = settings_.ReadString("LocalDataPort", "");
    s.LocalFilename = settings_.ReadString("LocalFilename", "");
    s.FileLoop = settings_.ReadBool("FileLoop", false);
    s.FileAsFastAsPossible = settings_.ReadString("FilePace", PaceRealTime) == PaceMax;
    remoteServerIP_ = settings_.ReadString("RemoteServerIP", "");
    remoteServerPort_ = settings_.ReadString("RemoteServerPort", "");
    s.ConnectionType = SetConnectionType(settings_.ReadInteger("ConnectionType", ctLocalDevice));
    return s;
}

void TQZ_ConnectionModel::StoreOk(const TQZ_OkValues& v)
{
    settings_.WriteString("Port", v.Port);
    settings_.WriteInteger("UserID", v.UserID);
    settings_.WriteInteger("PortColor", RgbToPortColor(v.Colour));
    settings_.WriteBool("RunLocalRpcServer", v.RunLocalRpcServer);
    settings_.WriteBool("RunLocalTcpServer", v.RunLocalTcpServer);
    settings_.WriteString("LocalFilename", v.LocalFilename);
    settings_.WriteBool("FileLoop", v.FileLoop);
    settings_.WriteString("FilePace", v.FileAsFastAsPossible ? PaceMax : PaceRealTime);
}

int TQZ_ConnectionModel::NormalizeConnectionType(int tag)
{
    if (tag < ctLocalDevice || tag > ctRemoteTcpServer || tag == ctCANdevice)
        return ctLocalDevice;
    return tag;
}

bool TQZ_ConnectionModel::TypeUsesField(int type, TQZ_ConnectionField field)
{
    switch (field) {
    case TQZ_ConnectionField::RemoteIP:
    case TQZ_ConnectionField::LocalDataPort:
        return type == ctRemoteDevice;
    case TQZ_ConnectionField::RemoteServer:
        return type == ctRemoteRpcServer || type == ctRemoteTcpServer;
    }
    return false;
}

int TQZ_ConnectionModel::SetConnectionType(int tag)
{
    connectionType_ = NormalizeConnectionType(tag);
    settings_.WriteInteger("ConnectionType", connectionType_);
    return connectionType_;
}

bool TQZ_ConnectionModel::ParseRemoteServer(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!IsValidIP(text))
            return false;
        remoteServerIP_ = std::string(text);
        remoteServerPort_.clear();
        Logger.Log("RemoteServer: IP=" + remoteServerIP_);
        return true;
    }
    if (!IsValidIPPort(text))
        return false;
    remoteServerIP_ = std::string(text.substr(0, colon));
    remoteServerPort_ = std::string(text.substr(colon + 1));
    Logger.Log("RemoteServer: IP=" + remoteServerIP_ + ", Port=" + remoteServerPort_);
    return true;
}

std::string TQZ_ConnectionModel::ShowRemoteServer() const
{
    if (remoteServerIP_.empty())
        return {};
    return remoteServerPort_.empty() ? remoteServerIP_ : remoteServerIP_ + ":" + remoteServerPort_;
}

void TQZ_ConnectionModel::StoreRemoteServer()
{
    settings_.WriteString("RemoteServerIP", remoteServerIP_);
    settings_.WriteString("RemoteServerPort", remoteServerPort_);
}

std::string TQZ_ConnectionModel::ReadField(const std::string& key)
{
    return settings_.ReadString(key, "");
}

void TQZ_ConnectionModel::StoreField(const std::string& key, const std::string& text)
{
    settings_.WriteString(key, text);
}

TQZ_DeviceList TQZ_ConnectionModel::FillDeviceList(TQZ_DeviceApi& api)
{
    TQZ_DeviceList list;
    const std::string saved = settings_.ReadString("Port", "");
    std::string names;
    if (api.EnumerateDevices(names) != 0) {
        list.FailureText = "Enumerate Devices failed: " + api.EnumerateDevicesErrorMsg();
        Logger.LogError("FillComboPortList." + list.FailureText);
    }
    // The seam hands a null list over as the empty text.
    if (names.empty()) {
        Logger.LogError("FillComboPortList: No Orvane Devices found!");
        return list;
    }
    list.Names = SplitDeviceList(names);
    for (size_t i = 0; i < list.Names.size(); ++i)
        if (list.Names[i] == saved) {
            list.Selected = static_cast<int>(i);
            break;
        }
    return list;
}

std::vector<std::string> TQZ_ConnectionModel::SplitDeviceList(std::string_view list)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        names.push_back(Trim(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos)
            return names;
        start = comma + 1;
    }
}

std::string TQZ_ConnectionModel::OpenString(const TQZ_ConnectionFields& f)
{
    std::string open = BareOpenString(f);
    if (f.UserIdIndex > 0 && f.UserIdIndex < static_cast<int>(UserIdItems.size()))
        open += std::string(" USERID=") + UserIdItems[static_cast<size_t>(f.UserIdIndex)];
    return open;
}

std::string TQZ_ConnectionModel::ConnectionText(const TQZ_ConnectionFields& f)
{
    switch (f.ConnectionType) {
    case ctLocalDevice:
        if (!f.DeviceName.empty())
            return f.DeviceName;
        return f.DeviceListEmpty ? "No local Orvane device found" : "No local Orvane device selected";
    case ctRemoteDevice:
        return f.RemoteIP.empty() ? "RemoteDevice" : BareOpenString(f);
    case ctRemoteRpcServer:
        return f.RemoteServerText.empty() ? "RemoteRpcServer" : BareOpenString(f);
    case ctRemoteTcpServer:
        return f.RemoteServerText.empty() ? "RemoteTcpServer" : BareOpenString(f);
    case ctLocalFile:
        return f.RecordingFile.empty() ? "No recording chosen" : "FILE:" + f.RecordingFile;
    default:
        return {};
    }
}

std::string TQZ_ConnectionModel::RecordingProblem(const std::string& path)
{
    if (path.empty())
        return "Choose the recording to replay (Browse).";
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (st.type() == std::filesystem::file_type::not_found)
        return "The recording " + path + " does not exist.";
    if (st.type() == std::filesystem::file_type::directory)
        return path + " is a folder, not a recording.";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "The recording " + path + " cannot be read: " + std::strerror(errno) + ".";
    return {};
}

std::string TQZ_ConnectionModel::OpenedDeviceText(std::string_view openString,
                                                  std::string_view demonstrationName)
{
    std::string open = Trim(openString);
    if (open.empty())
        return std::string(demonstrationName.empty() ? "demonstration counter" : demonstrationName) +
               ", simulated (demonstration)";
    struct TKind {
        std::string_view Prefix;
        const char* Kind;
    };
    static constexpr TKind Kinds[] = {{"FILE:", "replay"},
                                      {"TCP:", "watch-only TCP server"},
                                      {"SERVER:", "RPC server"},
                                      {"IP:", "network counter"}};
    // The options after the target say nothing the user needs here.
    const auto target = [](std::string_view rest) { return Trim(rest.substr(0, rest.find(' '))); };
    for (const TKind& k : Kinds) {
        // The library takes the prefixes in any case.
        if (!StartsWithNoCase(open, k.Prefix))
            continue;
        const std::string_view rest = std::string_view(open).substr(k.Prefix.size());
        if (k.Prefix != "FILE:")
            return target(rest) + ", " + k.Kind;
        // A recording is named by its file, whose path may hold blanks.
        std::string what = RecordingPath(rest);
        const size_t slash = what.find_last_of("/\\");
        if (slash != std::string::npos)
            what = what.substr(slash + 1);
        return what + ", " + k.Kind;
    }
    const std::string name = target(open);
    // The counter library names its simulated counters ZVM-SIM-n.
    const bool simulated = name.find("-SIM") != std::string::npos;
    return name + (simulated ? ", simulated" : ", local counter");
}

uint32_t TQZ_ConnectionModel::PortColorToRgb(int32_t portColor)
{
    const auto v = static_cast<uint32_t>(portColor);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

int32_t TQZ_ConnectionModel::RgbToPortColor(uint32_t rgb)
{
    return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
