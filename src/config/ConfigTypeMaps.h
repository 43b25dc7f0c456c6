// ConfigTypeMaps: the process-wide maps between the accessor's value types, registry types and registry errors.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <cstdint>

// The three maps are built once per process, under a lock, on first use, and only read afterwards. When they
// cannot be built every type maps to 0 and every error to 0xE0FF0001.
class CConfigTypeMaps {
public:
    // Value type (0 to 5) to registry type; any other value type gives REG_NONE.
    static DWORD ToRegistryType(std::uint32_t uiValueType);
    // Registry type to value type; a registry type without a value type (REG_EXPAND_SZ, ...) gives 0.
    static std::uint32_t ToValueType(DWORD dwRegistryType);
    // ERROR_SUCCESS to 0x20FF0000, ERROR_FILE_NOT_FOUND to 0xE0E00005, ERROR_ACCESS_DENIED to 0xE0FF000B, any
    // other error to 0xE0FF0001.
    static ORSA_STATUS ToStatus(LONG nRegistryError);
};
