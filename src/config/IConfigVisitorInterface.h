// IConfigVisitorInterface: what a walk over a configuration key tree reports, one key or value at a time.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Key trees are at most this many levels deep, counted from the hive, as Windows keeps them.
inline constexpr std::size_t kMaxKeyLevels = 512;

// A walk visits a key at its depth (the tree's top key at 0), then that key's values, then its subkeys (each at
// one depth more, each followed by its own values and subkeys). A value belongs to the key visited last.
class IConfigVisitorInterface {
public:
    virtual ~IConfigVisitorInterface() = default;

    virtual ORSA_STATUS VisitSubKey(const std::wstring& wstrName, int nDepth) = 0;
    // `uiValueType` is the accessor's value type (0 to 5); `cbData` counts bytes. The data of text values
    // (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is UTF-16LE here, the bytes a Windows registry holds, so that a
    // document means the same wherever it was made.
    virtual ORSA_STATUS VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType, const BYTE* pbData,
                                   DWORD cbData) = 0;
};
