// KeyPath: a registry subkey path split at its backslashes, checked against the limits Windows puts on key and
// value names, and the case folding under which names compare.
#pragma once

#include "os/registry/Registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace os::registry {

class KeyPath {
public:
    static constexpr size_t kMaxKeyNameLength = 255;
    static constexpr size_t kMaxValueNameLength = 16383;

    // A null or empty text names the key itself (no components). One trailing backslash is tolerated; a leading
    // one or an empty component in the middle is ERROR_BAD_PATHNAME; a component longer than 255 characters or
    // holding a character that is not a Unicode scalar value is ERROR_INVALID_PARAMETER.
    static LSTATUS Parse(LPCWSTR subKey, KeyPath& path);

    // ERROR_SUCCESS when `name` may name a value: at most 16383 characters, all Unicode scalar values.
    static LSTATUS CheckValueName(std::wstring_view name);

    // The form in which names are compared and ordered: the simple upper-case mapping of every character (the
    // same for every process, whatever its locale), as UTF-8.
    static std::string Fold(std::wstring_view name);

    const std::vector<std::wstring>& Components() const { return m_components; }
    bool Empty() const { return m_components.empty(); }

private:
    std::vector<std::wstring> m_components;
};

} // namespace os::registry
