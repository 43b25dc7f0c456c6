#include "os/registry/KeyPath.h"

#include "os/kernel/Text.h"

#include <unicode/uchar.h>

namespace os::registry {

namespace {

bool IsScalar(wchar_t c)
{
    auto u = static_cast<char32_t>(c);
    return u < 0xD800 || (u > 0xDFFF && u <= 0x10FFFF);
}

bool AllScalars(std::wstring_view text)
{
    for (wchar_t c : text) {
        if (!IsScalar(c))
            return false;
    }
    return true;
}

} // namespace

LSTATUS KeyPath::Parse(LPCWSTR subKey, KeyPath& path)
{
    path.m_components.clear();
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::wstring_view text(subKey);
    if (text.front() == L'\\')
        return ERROR_BAD_PATHNAME;
    if (text.back() == L'\\')
        text.remove_suffix(1);
    std::vector<std::wstring> components;
    while (true) {
        size_t end = text.find(L'\\');
        std::wstring_view part = text.substr(0, end);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength || !AllScalars(part))
            return ERROR_INVALID_PARAMETER;
        components.emplace_back(part);
        if (end == std::wstring_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    path.m_components = std::move(components);
    return ERROR_SUCCESS;
}

LSTATUS KeyPath::CheckValueName(std::wstring_view name)
{
    if (name.size() > kMaxValueNameLength || !AllScalars(name))
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

std::string KeyPath::Fold(std::wstring_view name)
{
    // ICU's simple mapping does not depend on the C library's locale, which differs between processes; two
    // processes folding the same name differently would let one hive hold two keys of "the same" name.
    std::wstring upper(name);
    for (auto& c : upper)
        c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
    return os::kernel::WideToUtf8(upper);
}

} // namespace os::registry
