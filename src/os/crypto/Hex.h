// Hex: lower-case hexadecimal text of bytes and back, for keys and signatures kept in text files.
#pragma once

#include "os/Win32Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::crypto {

std::string ToHex(const BYTE* data, size_t length);

// Nothing when the text has an odd length or a character that is not a hexadecimal digit (either case).
std::optional<std::vector<BYTE>> FromHex(std::string_view text);

} // namespace os::crypto
