// ValueCodec: how value data passes between a caller's buffer and the bytes a hive stores.
#pragma once

#include "os/registry/Registry.h"

#include <string>
#include <string_view>

namespace os::registry {

// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored as UTF-16LE, the bytes a Windows caller would
// see, and cross the API as the caller's wchar_t units; every other type is stored and returned byte for byte.
class ValueCodec {
public:
    static bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

    // Caller bytes to stored bytes. Text whose size is not a whole number of wchar_t, or that holds a unit that
    // is not a Unicode scalar value, could not come back unchanged and is ERROR_INVALID_PARAMETER.
    static LSTATUS Encode(DWORD type, const BYTE* data, DWORD size, std::string& stored);

    // Stored bytes to caller bytes. Stored text that did not come through Encode is read leniently: an unpaired
    // surrogate becomes that unit's value and an odd last byte is dropped.
    static std::string Decode(DWORD type, std::string_view stored);

    // The size in bytes Decode would give, without building the data.
    static DWORD CallerSize(DWORD type, std::string_view stored);
};

} // namespace os::registry
