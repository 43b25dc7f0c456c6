// The C entry points of setupinfo.so.
#pragma GCC visibility push(default)
#include "orsa/setupinfo.h"
#pragma GCC visibility pop

#include "InstallationRecord.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

extern "C" {

int GetInstalledFolder(wchar_t* buffer, uint32_t* length)
{
    if (!length)
        return 0;
    // length goes both ways: it brings the capacity in and returns the folder's length in wide
    // characters, and it is set even when 0 is returned.
    uint32_t capacity = *length;
    std::wstring folder;
    try {
        folder = setuprecord::InstallationRecord::InstalledFolder();
    } catch (...) {
        folder.clear();
    }
    if (folder.size() >= 0xFFFFFFFFu)
        folder.clear();
    *length = static_cast<uint32_t>(folder.size());
    // A 10-character folder needs capacity 11 for the terminator; with less, or with a null
    // buffer, the caller gets 0 and the length to retry with.
    if (folder.empty() || !buffer || capacity < folder.size() + 1)
        return 0;
    std::wmemcpy(buffer, folder.data(), folder.size());
    buffer[folder.size()] = L'\0';
    return 1;
}

int IsAdministrator(void)
{
    // Only the exact value "1" counts; unset, empty or any other value gives 0.
    const char* elevated = std::getenv("PANEHOST_ELEVATED");
    return elevated && std::strcmp(elevated, "1") == 0 ? 1 : 0;
}

} // extern "C"
