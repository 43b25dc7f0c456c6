/*
 * Creates a GUID with CoCreateGuid and turns it into text with UuidToStringW. It frees the RPC
 * string and accepts only the 36-character form, leaving the text empty on any early failure.
 */
#include "server/SystemGuid.h"

#include "os/kernel/Guid.h"

namespace CorvaneUtility::System {

ORSA_STATUS GetGUID(std::wstring& text)
{
    text.clear();
    GUID guid{};
    // A negative HRESULT means CoCreateGuid failed.
    if (CoCreateGuid(&guid) < 0)
        return kGuidCreateFailed;
    RPC_WSTR converted = nullptr;
    if (UuidToStringW(&guid, &converted) != RPC_S_OK || !converted)
        return ORSA_E_FAIL;
    text.assign(reinterpret_cast<const wchar_t*>(converted));
    RpcStringFreeW(&converted);
    // 36 is 32 hex digits plus 4 hyphens; any other length is reported as ORSA_E_FAIL.
    return text.size() == 36 ? ORSA_SUCCESS : ORSA_E_FAIL;
}

} // namespace CorvaneUtility::System
