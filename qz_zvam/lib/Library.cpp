#include "Library.h"

#include "CommandParser.h"
#include "DebugLog.h"
#include "NetClientDevice.h"
#include "OpenString.h"
#include "ReplayDevice.h"
#include "SimDevice.h"
#include "SimOptions.h"

#include <cstdlib>
#include <sstream>

namespace qzsim {
namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

/// The simulated devices: ZVAM_SIM_DEVICES (comma-separated; set but empty
/// means none), otherwise the one ZVM-SIM-1.
std::vector<std::string> SimDeviceNames()
{
    const char* env = std::getenv("ZVAM_SIM_DEVICES");
    if (!env)
        return {"ZVM-SIM-1"};
    std::vector<std::string> names;
    std::stringstream list(env);
    std::string name;
    while (std::getline(list, name, ','))
        if (!Trim(name).empty())
            names.push_back(Trim(name));
    return names;
}

uint64_t NameSeed(const std::string& name)
{
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

std::unique_ptr<TDevice> OpenSim(const TOpenString& spec, std::string& error)
{
    TOpenString full = spec;
    const std::vector<std::string> names = SimDeviceNames();
    if (full.target.empty()) {
        if (names.empty()) {
            error = "No simulated counter is listed (ZVAM_SIM_DEVICES is empty)";
            return nullptr;
        }
        // The first listed entry may carry options of its own; without a
        // list of the user's, it is the demonstration counter.
        TOpenString first;
        const std::string entry =
            std::getenv("ZVAM_SIM_DEVICES") ? names.front() : names.front() + " " + DemonstrationOptions();
        if (!ParseOpenString(entry, first, error) || first.kind != EConnKind::Sim)
            return nullptr;
        full.target = first.target;
        full.options.insert(full.options.begin(), first.options.begin(), first.options.end());
    } else {
        bool known = false;
        for (const std::string& name : names) {
            TOpenString listed;
            if (ParseOpenString(name, listed, error) && listed.kind == EConnKind::Sim &&
                listed.target == full.target) {
                full.options.insert(full.options.begin(), listed.options.begin(), listed.options.end());
                known = true;
                break;
            }
        }
        if (!known) {
            error = "Unknown device '" + full.target + "'";
            return nullptr;
        }
    }
    // Options every simulated counter of this process takes first (for tests
    // and demonstrations that cannot change the open string).
    if (const char* env = std::getenv("ZVAM_SIM_OPTIONS")) {
        TOpenString extra;
        if (!ParseOpenString(std::string("X ") + env, extra, error) || extra.target != "X") {
            error = "ZVAM_SIM_OPTIONS: " + (error.empty() ? std::string("not a list of options") : error);
            return nullptr;
        }
        full.options.insert(full.options.begin(), extra.options.begin(), extra.options.end());
    }
    TSimConfig cfg;
    cfg.name = full.target;
    cfg.seed = NameSeed(full.target);
    if (!ApplySimOptions(full.options, cfg, error))
        return nullptr;
    return std::make_unique<TSimDevice>(cfg);
}

std::unique_ptr<TDevice> OpenReplay(const TOpenString& spec, std::string& error)
{
    EPace pace = EPace::RealTime;
    bool loop = false;
    for (const auto& [key, value] : spec.options) {
        std::string why;
        if (key == "pace" && !ParsePace(value, pace, why)) {
            error = "Option pace=" + value + ": " + why;
            return nullptr;
        }
        if (key == "loop") {
            if (value != "on" && value != "off") {
                error = "Option loop=" + value + ": must be on or off";
                return nullptr;
            }
            loop = value == "on";
        }
    }
    auto dev = std::make_unique<TReplayDevice>(spec.target, pace, loop);
    if (!dev->IsOpen()) {
        error = dev->OpenError();
        return nullptr;
    }
    return dev;
}

} // namespace

TLibrary& TLibrary::Instance()
{
    // Never destroyed: server threads and a detached report thread may still
    // call in while the process exits.
    static TLibrary* library = new TLibrary;
    return *library;
}

std::shared_ptr<TDevice> TLibrary::CurrentDevice()
{
    std::lock_guard lock(mutex_);
    return device_;
}

int TLibrary::Open(const std::string& openString, std::string& error)
{
    Close();
    TOpenString spec;
    if (!ParseOpenString(openString, spec, error))
        return 0;
    std::unique_ptr<TDevice> dev;
    switch (spec.kind) {
    case EConnKind::Sim:
        dev = OpenSim(spec, error);
        break;
    case EConnKind::File:
        dev = OpenReplay(spec, error);
        break;
    default:
        dev = TNetClientDevice::Open(spec, error);
    }
    if (!dev) {
        DebugLine("Open '" + openString + "' failed: " + error);
        return 0;
    }
    DebugLine("Open '" + openString + "': " + ConnKindName(spec.kind) + ", user ID " +
              std::to_string(spec.userId));
    {
        std::lock_guard lock(mutex_);
        device_ = std::move(dev);
    }
    deviceChanged_.notify_all();
    return 1;
}

void TLibrary::Close()
{
    std::shared_ptr<TDevice> dev;
    {
        std::lock_guard lock(mutex_);
        dev.swap(device_);
    }
    if (dev) {
        dev->Close();
        DebugLine("Close");
    }
    deviceChanged_.notify_all();
}

int TLibrary::GetReport(char sep, std::string& text)
{
    std::shared_ptr<TDevice> dev;
    {
        std::unique_lock lock(mutex_);
        if (!device_) {
            // Nothing open: come back within the usual time, or at once when
            // a connection opens or closes.
            deviceChanged_.wait_for(lock, MaxReportWait);
            text.clear();
            return ResultIdle;
        }
        dev = device_;
    }
    const int result = dev->GetReport(sep, text);
    if (result == ResultReport && sharing_.load(std::memory_order_relaxed)) {
        std::string line = "R " + text + "\n";
        std::lock_guard lock(serverMutex_);
        if (rpc_)
            rpc_->Broadcast(line);
        if (tcp_)
            tcp_->Broadcast(line);
    }
    if (result != ResultIdle && TDebugLog::Instance().ReportsOn())
        DebugLine("Report " + std::to_string(result) + ": " + text);
    return result;
}

int TLibrary::SendCommand(const std::string& bytes, std::string& error)
{
    std::shared_ptr<TDevice> dev = CurrentDevice();
    if (!dev) {
        error = "No device is open";
        return 0;
    }
    const int result = dev->SendCommand(bytes, error);
    DebugLine("Command " + HexText(bytes) + (result == 1 ? " sent" : " failed: " + error));
    return result;
}

int TLibrary::SendClientCommand(const std::string& bytes, const TLineServer::TPeer& peer, std::string& error)
{
    std::shared_ptr<TDevice> dev = CurrentDevice();
    int result = 0;
    if (dev)
        result = dev->SendClientCommand(bytes, peer.id, error);
    else
        error = "No device is open";
    // A client that keeps sending while refused would fill the debug file:
    // the first refusal of a run is written, the rest only counted.
    const std::string who = " (RPC client " + peer.address + ")";
    if (result == 1) {
        const std::string refused =
            peer.refusedInRow > 0 ? ", " + std::to_string(peer.refusedInRow) + " refused before it" : "";
        DebugLine("Command " + HexText(bytes) + " sent" + who + refused);
    } else if (peer.refusedInRow == 0) {
        DebugLine("Command " + HexText(bytes) + " failed" + who + ": " + error +
                  "; further refusals are counted, not written");
    }
    return result;
}

int TLibrary::SendEscapedCommand(const std::string& escaped, std::string& error)
{
    std::string bytes;
    if (!UnescapeCommand(escaped, bytes, error))
        return 0;
    if (bytes.empty()) {
        error = "Empty command";
        return 0;
    }
    return SendCommand(bytes, error);
}

bool TLibrary::IsFileDevice()
{
    std::shared_ptr<TDevice> dev = CurrentDevice();
    return dev && dev->IsFile();
}

int TLibrary::Enumerate(std::string& list, bool& hasList)
{
    std::lock_guard lock(mutex_);
    if (const char* err = std::getenv("ZVAM_SIM_ENUM_ERROR"); err && *err) {
        enumerateError_ = err;
        hasList = false;
        return 1;
    }
    enumerateError_.clear();
    list.clear();
    for (const std::string& name : SimDeviceNames())
        list += (list.empty() ? "" : ",") + name;
    hasList = !list.empty();
    return 0;
}

std::string TLibrary::EnumerateError()
{
    std::lock_guard lock(mutex_);
    return enumerateError_;
}

void TLibrary::UpdateSharing()
{
    sharing_ = (rpc_ && rpc_->Running()) || (tcp_ && tcp_->Running());
}

bool TLibrary::StartServer(std::unique_ptr<TLineServer>& server, bool rpc, uint16_t& port, std::string& error)
{
    TLineServer::TSettings settings;
    settings.name = rpc ? "RPC server" : "TCP server";
    settings.greeting = rpc ? "ZVAM RPC 1\n" : "ZVAM TCP 1\n";
    TLineServer::THandler handler;
    if (rpc)
        handler = [this](const TRequest& request, const TLineServer::TPeer& peer) -> std::string {
            if (request.kind != ERequest::Command)
                return "ERR unknown request\n";
            std::string why;
            return SendClientCommand(request.bytes, peer, why) == 1 ? "OK\n" : "ERR " + why + "\n";
        };
    else
        handler = [](const TRequest&, const TLineServer::TPeer&) -> std::string {
            return "ERR the TCP server takes no commands\n";
        };

    auto fresh = std::make_unique<TLineServer>(settings, handler);
    const uint32_t address = ServerBindAddress();
    if (!fresh->Start(address, port, error))
        return false;
    std::lock_guard lock(serverMutex_);
    server = std::move(fresh);
    UpdateSharing();
    return true;
}

bool TLibrary::StartRpcServer(uint16_t& port, std::string& error)
{
    StopRpcServer();
    return StartServer(rpc_, true, port, error);
}

bool TLibrary::StopRpcServer()
{
    std::unique_ptr<TLineServer> old;
    {
        std::lock_guard lock(serverMutex_);
        old.swap(rpc_);
        UpdateSharing();
    }
    return false; // old stops as it goes out of scope
}

bool TLibrary::StartTcpServer(uint16_t& port)
{
    StopTcpServer();
    std::string error;
    const bool ok = StartServer(tcp_, false, port, error);
    std::lock_guard lock(serverMutex_);
    tcpError_ = ok ? "" : error;
    return ok;
}

std::string TLibrary::TcpServerError()
{
    std::lock_guard lock(serverMutex_);
    return tcpError_;
}

bool TLibrary::StopTcpServer()
{
    std::unique_ptr<TLineServer> old;
    {
        std::lock_guard lock(serverMutex_);
        old.swap(tcp_);
        UpdateSharing();
    }
    return false;
}

void TLibrary::TcpReportLog(const char* line, int kind)
{
    if (!sharing_.load(std::memory_order_relaxed) || kind < 0 || kind > 2)
        return;
    std::lock_guard lock(serverMutex_);
    if (!tcp_ || tcp_->ClientCount() == 0)
        return;
    std::string out;
    AppendLogLines(out, line, kind);
    if (!out.empty())
        tcp_->Broadcast(out);
}

} // namespace qzsim
