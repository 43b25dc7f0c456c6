/*
 * Sets the fast-call fixture up and tears it down. SetUp writes a signer list that accepts the
 * build's public key, copies the built plug-ins with their signatures into the plugin folder, and
 * points PANEHOST_FASTCALL_TEST_LOG at a file where the test plug-ins record each entry point they
 * run; Count reads that file back. TearDown flushes the manager's cache before the host root goes.
 * Call and IsLoaded give tests a look-up and call in one step and a check on whether a library is
 * mapped.
 */
#include "FastCallFixture.h"

#include "config/SignerList.h"
#include "os/crypto/Hex.h"
#include "platform/JsonBridgeLibrary.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace fastcalltest {

void FastCallFixture::SetUp()
{
    // The base runs first; Root() and Layout(), which give the event log and the plugin folder,
    // come from it.
    HostRootFixture::SetUp();
    // The host loads the JSON library at start; plug-ins link it and find it already loaded.
    ASSERT_NE(platform::JsonBridgeLibrary::Get(), nullptr);

    std::ifstream keyFile(PANEHOST_SIGNING_PUBLIC_KEY);
    std::string hex;
    ASSERT_TRUE(keyFile >> hex) << "no build signing key at " << PANEHOST_SIGNING_PUBLIC_KEY;
    auto bytes = os::crypto::FromHex(hex);
    // An Ed25519 public key is 32 bytes, so the hex text must decode to exactly that.
    ASSERT_TRUE(bytes && bytes->size() == 32);
    os::crypto::Ed25519PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    // A fresh list holding only the build key is saved to the default file that the tests later
    // extend.
    CorvaneUtility::Configuration::SignerList list;
    list.Add(key, "build signer");
    ASSERT_TRUE(list.Save(CorvaneUtility::Configuration::SignerList::DefaultFile()));

    fs::create_directories(PluginFolder());
    // fctest_dependency is left out, so fctest_needs_dependency has no library beside it until a
    // test copies one in.
    for (const char* name : {"echoplugin", "machineinfo", "fctest_good", "fctest_old", "fctest_too_new",
                             "fctest_no_versioning", "fctest_versioning_fails", "fctest_no_uninitialize",
                             "fctest_no_callfunc", "fctest_init_fails_once", "fctest_uninit_fails",
                             "fctest_unsigned", "fctest_needs_dependency"})
        CopyPlugin(name, PluginFolder());

    m_eventLog = Root().Path() / "plugin-events.log";
    // The third argument 1 overwrites any value left from an earlier test.
    setenv("PANEHOST_FASTCALL_TEST_LOG", m_eventLog.c_str(), 1);
}

void FastCallFixture::TearDown()
{
    // The flush comes first, while the log variable is still set and the root still exists, so
    // plug-ins can still record their uninitialise.
    CFastCallMgr::UnloadAndFlushCache();
    unsetenv("PANEHOST_FASTCALL_TEST_LOG");
    HostRootFixture::TearDown();
}

fs::path FastCallFixture::CopyPlugin(const std::string& name, const fs::path& folder)
{
    fs::path source = testsupport::BinaryDir() / (name + ".so");
    fs::path target = folder / (name + ".so");
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::path signature = source;
    // The signature sits beside the library as "<name>.so.sig"; a plug-in the build left unsigned
    // is copied without one.
    signature += ".sig";
    if (fs::exists(signature)) {
        fs::path targetSignature = target;
        targetSignature += ".sig";
        fs::copy_file(signature, targetSignature, fs::copy_options::overwrite_existing);
    }
    return target;
}

fs::path FastCallFixture::PluginFolder() const
{
    return Layout().CommonBaseFolder() / "plugins";
}

int FastCallFixture::Count(const std::string& name, const std::string& entryPoint) const
{
    std::ifstream in(m_eventLog);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line == name + " " + entryPoint;
    return count;
}

bool FastCallFixture::IsLoaded(const fs::path& path)
{
    // RTLD_NOLOAD returns a handle only for a library already loaded, and dlclose drops the
    // reference that dlopen just added.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

std::wstring FastCallFixture::Call(const std::wstring& path, const std::wstring& input)
{
    STRUCT_FASTCALL_INTERFACE record;
    ORSA_STATUS status = CFastCallMgr::LookUpInterfaceByLibraryPath(path, record);
    EXPECT_EQ(status, ORSA_SUCCESS) << std::hex << status;
    // After the failure is recorded, an empty text keeps the caller's comparison failing.
    if (ORSA_FAILED(status))
        return {};
    JsonWrapper in;
    EXPECT_EQ(in.Parse(input), ORSA_SUCCESS);
    JsonWrapper out;
    // The output goes into a separate JSON object, and its text is what the tests compare with the
    // input.
    status = CFastCallMgr::FastCall_CallFunc(&record.fpCallFunc, in.Handle(), out.Handle());
    EXPECT_EQ(status, ORSA_SUCCESS) << std::hex << status;
    return out.ToJsonString();
}

} // namespace fastcalltest
