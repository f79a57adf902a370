#pragma once
// Checks for the addresses and ports the user types into the connection
// dialog. Pure functions on text: any input gives true or false, never an
// exception, so they can run on every key press and on pasted text.

#include <string_view>

/// The text converts to an integer (the program's standard conversion) of 0..255.
bool IsValidByte(std::string_view text);
/// The text converts to an integer of 0..65535; the empty text is not valid.
bool IsValidPort(std::string_view text);
/// Four non-empty runs of digits separated by exactly three dots, each 0..255
/// (leading zeros allowed); nothing else.
bool IsValidIP(std::string_view text);
/// An IPv4 address, a colon and a port: the part before the first colon
/// passes IsValidIP, the part after it IsValidPort.
bool IsValidIPPort(std::string_view text);
