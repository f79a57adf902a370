#pragma once
// The open string: the one text that names a connection. Forms:
//   ""  or  <device name>          a simulated local counter
//   FILE:<path>                    replay of a recorded report file
//   [IP:]<IPv4>[:data port]        a network counter (zvam_netcounterd)
//   SERVER:<IPv4>[:port]           another instance's local RPC server
//   TCP:<IPv4>[:port]              another instance's local TCP server
// each optionally followed by blank-separated key=value options and a
// trailing "USERID=n" (also written "USER ID=n").

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzsim {

enum class EConnKind { Sim, File, NetCounter, RpcServer, TcpServer };

struct TOpenString {
    EConnKind kind = EConnKind::Sim;
    std::string target;      ///< device name (Sim) or file path (File)
    uint32_t address = 0;    ///< IPv4 address in host order (network forms)
    std::string addressText; ///< the address as written
    uint16_t port = 0;
    bool hasPort = false;
    int userId = 0;
    std::vector<std::pair<std::string, std::string>> options; ///< key (lower case), value
};

/// Splits an open string. Returns false with a reason in error for texts
/// that name no connection (bad address, bad port, empty file name...).
bool ParseOpenString(std::string_view text, TOpenString& out, std::string& error);

/// Four runs of decimal digits (leading zeros allowed), each 0..255.
bool ParseIPv4(std::string_view text, uint32_t& address);
/// Decimal 0..65535.
bool ParsePort(std::string_view text, uint16_t& port);
/// "a.b.c.d" of an address in host order.
std::string IPv4Text(uint32_t address);

const char* ConnKindName(EConnKind kind);

} // namespace qzsim
