#pragma once
// The form in which command bytes cross to the counter library. The library
// takes a command as a zero-terminated string, so the two bytes that would
// end or confuse it are escaped: $00 becomes $01 $01 and $01 becomes $01 $02.

#include <optional>
#include <string>
#include <string_view>

/// Escapes a command for ZV_SendCommand. The result holds no $00 byte; the
/// terminating $00 is the one std::string::c_str() adds.
std::string EncodeCommand(std::string_view command);

/// Reverses EncodeCommand. Empty when the text is not a valid encoding (a
/// $00 byte, a $01 at the end, or a $01 followed by anything but $01 or $02).
std::optional<std::string> DecodeCommand(std::string_view encoded);
