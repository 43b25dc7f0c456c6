// libFuzzer harness for loading the system configuration file: the input is written as the file (protected,
// or now and then as it is), loaded, and looked up with a section and a name taken from its first bytes.
#include "config/OrsaDataCrypto.h"
#include "config/SysConfigManager.h"
#include "os/kernel/Text.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

fs::path g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A host root of its own, so the default pass phrase setting is read from nowhere else.
    char pattern[] = "/tmp/sysconfig-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    g_folder = pattern;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_folder, ec);
    });
    setenv("PANEHOST_ROOT", (g_folder / "root").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Most inputs go in protected, so that the parser sees them; one in eight as they are.
    if (size == 0 || data[0] % 8 != 0) {
        OrsaDataCrypto::Buffer cipher;
        DWORD length = 0;
        if (!OrsaDataCrypto::Protect(ProtectDirection::Encrypt, nullptr, data, static_cast<DWORD>(size), cipher,
                                     length) ||
            length != size)
            std::abort();
        bytes.assign(reinterpret_cast<const char*>(cipher.get()), length);
    }
    {
        std::ofstream out(g_folder / SysConfigManager::kFileName, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    SysConfigManager manager(g_folder.wstring());
    const bool loaded = manager.Load();
    if (loaded != manager.IsLoaded())
        std::abort();

    const std::string head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 24));
    const std::size_t split = head.size() / 2;
    std::wstring value = L"unchanged";
    ORSA_STATUS status = manager.GetSysConfig(os::kernel::Utf8ToWide(head.substr(0, split)),
                                              os::kernel::Utf8ToWide(head.substr(split)), value);
    // Nothing is found in what did not load, and a failed lookup leaves the value alone.
    if ((!loaded && status == ORSA_SUCCESS) || (ORSA_FAILED(status) && value != L"unchanged"))
        std::abort();
    (void)manager.GetSysConfig(L"Section", L"Name", value);
    return 0;
}
