/*
 * Tests CFastCallMgr's plug-in look-up on a fixture host root. Each test looks libraries up by
 * path and checks the returned status, how often each entry point ran (read from the plug-ins'
 * event log), whether the library is still mapped, and the size of the cache. Together they cover
 * caching by exact path text, the version limit, the required entry points, a retry after a failed
 * initialise, signature checks on the library and on the libraries it needs, flushing,
 * null-pointer guards, concurrent first calls and logging. The fixture flushes the cache in
 * TearDown, so no test inherits loaded plug-ins.
 */
#include "fastcall/CFastCallMgr.h"

#include "FastCallFixture.h"
#include "config/SignatureFile.h"
#include "config/SignerList.h"
#include "os/crypto/Ed25519Key.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using fastcalltest::FastCallFixture;

namespace {

// An empty subclass gives these tests their own suite name over the shared fixture.
class CFastCallMgrTest : public FastCallFixture {};

// For tests that check only the status; the filled record is thrown away.
ORSA_STATUS LookUp(const std::wstring& path)
{
    STRUCT_FASTCALL_INTERFACE record;
    return CFastCallMgr::LookUpInterfaceByLibraryPath(path, record);
}

} // namespace

TEST_F(CFastCallMgrTest, SignedPluginLoadsOnceAndAnswers)
{
    STRUCT_FASTCALL_INTERFACE first;
    ASSERT_EQ(CFastCallMgr::LookUpInterfaceByLibraryPath(WidePluginPath("fctest_good"), first), ORSA_SUCCESS);
    EXPECT_NE(first.hModule, nullptr);
    EXPECT_NE(first.fpVersioning, nullptr);
    EXPECT_NE(first.fpInitialize, nullptr);
    EXPECT_NE(first.fpUninitialize, nullptr);
    EXPECT_NE(first.fpCallFunc, nullptr);

    // A second look-up is a cache hit: the same record, nothing loaded or initialised again.
    STRUCT_FASTCALL_INTERFACE second;
    ASSERT_EQ(CFastCallMgr::LookUpInterfaceByLibraryPath(WidePluginPath("fctest_good"), second), ORSA_SUCCESS);
    EXPECT_EQ(second.hModule, first.hModule);
    EXPECT_EQ(second.fpCallFunc, first.fpCallFunc);
    // Counts of 1 show that the second look-up ran neither the version query nor initialise.
    EXPECT_EQ(Count("fctest_good", "versioning"), 1);
    EXPECT_EQ(Count("fctest_good", "initialize"), 1);
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 1u);

    // fctest_good must hand back its input unchanged; the call counter rises only on this explicit
    // call, not on look-ups.
    EXPECT_EQ(Call(WidePluginPath("fctest_good"), L"{\"a\":1,\"b\":\"text\"}"), L"{\"a\":1,\"b\":\"text\"}");
    EXPECT_EQ(Count("fctest_good", "call"), 1);
}

TEST_F(CFastCallMgrTest, PlaceholderIsTheCommonBaseFolder)
{
    const std::wstring viaPlaceholder = L"%CVCOMMON_BASE_FOLDER%/plugins/fctest_good.so";
    EXPECT_EQ(Call(viaPlaceholder, L"{\"x\":true}"), L"{\"x\":true}");
    // The cache holds the expanded path; the same file named without the placeholder is a different text, so a
    // different entry, and the library is initialised for it again.
    EXPECT_EQ(LookUp(WidePluginPath("fctest_good")), ORSA_SUCCESS);
    // Count 2: one initialise from the placeholder call, one from the plain path's own cache
    // entry.
    EXPECT_EQ(Count("fctest_good", "initialize"), 2);
    EXPECT_EQ(LookUp(viaPlaceholder), ORSA_SUCCESS);
    // The placeholder path hits its existing entry, so the count stays at 2.
    EXPECT_EQ(Count("fctest_good", "initialize"), 2);

    // Windows-style names work too: backslashes, and "x.dll" for "x.so".
    EXPECT_EQ(LookUp(L"%CVCOMMON_BASE_FOLDER%\\plugins\\echoplugin.dll"), ORSA_SUCCESS);
    // The placeholder is matched in its exact case only.
    EXPECT_EQ(LookUp(L"%cvcommon_base_folder%/plugins/fctest_good.so"), CFastCallMgr::kTrustCheckFailed);
}

TEST_F(CFastCallMgrTest, VersionRule)
{
    struct Case {
        const char* plugin;
        ORSA_STATUS status;
    };
    // The trailing comments give each plug-in's reported version; only the first two are at or
    // under the limit.
    const Case cases[] = {
        {"fctest_good", ORSA_SUCCESS},                     // 0x10001, the highest accepted
        {"fctest_old", ORSA_SUCCESS},                      // 0x10000
        {"fctest_too_new", CFastCallMgr::kVersionTooNew},  // 0x10002
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookUp(WidePluginPath(c.plugin)), c.status) << c.plugin;
        // A too-new plug-in is still asked for its version once before it is refused.
        EXPECT_EQ(Count(c.plugin, "versioning"), 1) << c.plugin;
        // A refused plug-in must not stay mapped; the accepted ones stay loaded in the cache.
        EXPECT_EQ(IsLoaded(PluginPath(c.plugin)), c.status == ORSA_SUCCESS) << c.plugin;
    }
    EXPECT_EQ(Count("fctest_too_new", "initialize"), 0);
    // Two entries: fctest_good and fctest_old.
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 2u);
}

TEST_F(CFastCallMgrTest, MissingOrFailingEntryPointsAreRefusedAndUnloaded)
{
    struct Case {
        const char* plugin;
        int versioningCalls;
    };
    // Each lacks one entry point, or its version query fails; Uninitialize is needed although it is only
    // called at the end.
    const Case cases[] = {
        {"fctest_no_versioning", 0},
        {"fctest_versioning_fails", 1},
        {"fctest_no_uninitialize", 1},
        {"fctest_no_callfunc", 1},
    };
    // fctest_no_versioning runs the version query 0 times because that entry point is absent.
    // Every other case is queried once and then refused. None is initialised, kept mapped or
    // cached.
    for (const auto& c : cases) {
        EXPECT_EQ(LookUp(WidePluginPath(c.plugin)), CFastCallMgr::kInterfaceMissing) << c.plugin;
        EXPECT_EQ(Count(c.plugin, "versioning"), c.versioningCalls) << c.plugin;
        EXPECT_EQ(Count(c.plugin, "initialize"), 0) << c.plugin;
        EXPECT_FALSE(IsLoaded(PluginPath(c.plugin))) << c.plugin;
    }
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 0u);
}

TEST_F(CFastCallMgrTest, FailedInitialisationIsRetriedOnTheNextLookUp)
{
    const std::wstring path = WidePluginPath("fctest_init_fails_once");
    // The failure leaves no cache entry and unmaps the library, so nothing of this attempt
    // survives.
    EXPECT_EQ(LookUp(path), CFastCallMgr::kInitializeFailed);
    EXPECT_FALSE(IsLoaded(PluginPath("fctest_init_fails_once")));
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 0u);

    // Loaded, version-checked and initialised again from the start.
    EXPECT_EQ(Call(path, L"{\"n\":2}"), L"{\"n\":2}");
    EXPECT_EQ(Count("fctest_init_fails_once", "versioning"), 2);
    EXPECT_EQ(Count("fctest_init_fails_once", "initialize"), 2);
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 1u);
}

TEST_F(CFastCallMgrTest, UntrustedLibrariesAreNeverLoaded)
{
    // Unsigned.
    EXPECT_EQ(LookUp(WidePluginPath("fctest_unsigned")), CFastCallMgr::kTrustCheckFailed);
    // Signed, then changed.
    std::ofstream(PluginPath("fctest_good"), std::ios::binary | std::ios::app) << "tail";
    EXPECT_EQ(LookUp(WidePluginPath("fctest_good")), CFastCallMgr::kTrustCheckFailed);
    // Signed by a key the list does not hold.
    auto stranger = os::crypto::Ed25519Key::Generate();
    ASSERT_TRUE(stranger);
    CorvaneUtility::Configuration::SignatureFile signature;
    signature.signer = stranger->PublicKey();
    ASSERT_EQ(stranger->SignFile(PluginPath("fctest_old"), signature.signature), 0u);
    // fctest_old now carries a valid signature, but from a key missing from the signer list.
    ASSERT_TRUE(signature.Write(PluginPath("fctest_old")));
    EXPECT_EQ(LookUp(WidePluginPath("fctest_old")), CFastCallMgr::kTrustCheckFailed);

    // A version count of 0 shows the trust check is made before any entry point runs, and none of
    // the three stays mapped.
    for (const char* plugin : {"fctest_unsigned", "fctest_good", "fctest_old"}) {
        EXPECT_EQ(Count(plugin, "versioning"), 0) << plugin;
        EXPECT_FALSE(IsLoaded(PluginPath(plugin))) << plugin;
    }
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 0u);
}

TEST_F(CFastCallMgrTest, LibraryOutsideThePluginFolderLoadsOnlyWhenSigned)
{
    testsupport::TempDir elsewhere;
    fs::path signedCopy = CopyPlugin("fctest_old", elsewhere.path());
    fs::path unsignedCopy = CopyPlugin("fctest_unsigned", elsewhere.path());
    // Location does not matter: CopyPlugin carries fctest_old's signature file along, while the
    // unsigned copy has none.
    EXPECT_EQ(LookUp(signedCopy.wstring()), ORSA_SUCCESS);
    EXPECT_EQ(LookUp(unsignedCopy.wstring()), CFastCallMgr::kTrustCheckFailed);
    EXPECT_FALSE(IsLoaded(unsignedCopy));
}

TEST_F(CFastCallMgrTest, BadFilesGiveTheirStatusAndLeaveTheCacheAlone)
{
    // echoplugin is cached first so each failing case can show the count stays at 1, neither
    // adding nor dropping an entry.
    ASSERT_EQ(LookUp(WidePluginPath("echoplugin")), ORSA_SUCCESS);

    // A signed file that is no shared object, signed with a key the list accepts.
    auto key = os::crypto::Ed25519Key::Generate();
    ASSERT_TRUE(key);
    {
        // The new key is added to the list loaded from the default file and saved back to it, in
        // its own scope, before the text file is signed with it.
        auto list = CorvaneUtility::Configuration::SignerList::Load(
            CorvaneUtility::Configuration::SignerList::DefaultFile());
        ASSERT_TRUE(list);
        list->Add(key->PublicKey(), "test");
        ASSERT_TRUE(list->Save(CorvaneUtility::Configuration::SignerList::DefaultFile()));
    }
    fs::path text = PluginFolder() / "notalibrary.so";
    std::ofstream(text) << "this is not a shared object";
    CorvaneUtility::Configuration::SignatureFile signature;
    signature.signer = key->PublicKey();
    ASSERT_EQ(key->SignFile(text, signature.signature), 0u);
    ASSERT_TRUE(signature.Write(text));

    struct Case {
        std::wstring path;
        ORSA_STATUS status;
    };
    // Files that pass the trust check but fail to load report the loader's error wrapped by
    // ORSA_FROM_WIN32. A missing file, an empty path and a folder are all refused with the trust
    // status.
    const Case cases[] = {
        {text.wstring(), ORSA_FROM_WIN32(193)},                                  // ERROR_BAD_EXE_FORMAT
        {WidePluginPath("fctest_needs_dependency"), ORSA_FROM_WIN32(126)},       // ERROR_MOD_NOT_FOUND
        {(PluginFolder() / "missing.so").wstring(), CFastCallMgr::kTrustCheckFailed},
        {L"", CFastCallMgr::kTrustCheckFailed},
        {PluginFolder().wstring(), CFastCallMgr::kTrustCheckFailed},            // a folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookUp(c.path), c.status) << fs::path(c.path).string();
        EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 1u);
    }
    // The plug-in whose library is absent never reaches initialise.
    EXPECT_EQ(Count("fctest_needs_dependency", "initialize"), 0);

    // Beside its library, signed by an accepted signer, the same plug-in loads.
    fs::path dependency = CopyPlugin("fctest_dependency", PluginFolder());
    CorvaneUtility::Configuration::SignatureFile dependencySignature;
    dependencySignature.signer = key->PublicKey();
    ASSERT_EQ(key->SignFile(dependency, dependencySignature.signature), 0u);
    ASSERT_TRUE(dependencySignature.Write(dependency));
    EXPECT_EQ(LookUp(WidePluginPath("fctest_needs_dependency")), ORSA_SUCCESS);
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 2u);
}

TEST_F(CFastCallMgrTest, PathsDifferingInCaseAreTwoEntries)
{
    fs::path upper = PluginFolder() / "FCTEST_GOOD.SO";
    // Paths that differ only in case are separate cache keys, so each entry initialises the
    // plug-in on its own.
    EXPECT_EQ(LookUp(WidePluginPath("fctest_good")), ORSA_SUCCESS);
    EXPECT_EQ(LookUp(upper.wstring()), ORSA_SUCCESS);
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 2u);
    EXPECT_EQ(Count("fctest_good", "initialize"), 2);

    CFastCallMgr::UnloadAndFlushCache();
    // The flush uninitialises once per cache entry, so twice here.
    EXPECT_EQ(Count("fctest_good", "uninitialize"), 2);
}

TEST_F(CFastCallMgrTest, FlushUninitialisesUnloadsAndEmptiesTheCache)
{
    ASSERT_EQ(LookUp(WidePluginPath("fctest_good")), ORSA_SUCCESS);
    // fctest_uninit_fails loads normally; its failure shows only when the flush calls
    // Uninitialize.
    ASSERT_EQ(LookUp(WidePluginPath("fctest_uninit_fails")), ORSA_SUCCESS);
    ASSERT_EQ(LookUp(WidePluginPath("fctest_old")), ORSA_SUCCESS);
    ASSERT_TRUE(IsLoaded(PluginPath("fctest_good")));

    CFastCallMgr::UnloadAndFlushCache();
    EXPECT_EQ(CFastCallMgr::CachedLibraryCount(), 0u);
    // A failing Uninitialize does not stop the others.
    for (const char* plugin : {"fctest_good", "fctest_uninit_fails", "fctest_old"}) {
        EXPECT_EQ(Count(plugin, "uninitialize"), 1) << plugin;
        EXPECT_FALSE(IsLoaded(PluginPath(plugin))) << plugin;
    }

    // A later look-up loads and initialises the library again.
    EXPECT_EQ(LookUp(WidePluginPath("fctest_good")), ORSA_SUCCESS);
    // Count 2: the first look-up and this one after the flush.
    EXPECT_EQ(Count("fctest_good", "initialize"), 2);
}

TEST_F(CFastCallMgrTest, EntryPointCallersRefuseNullPointers)
{
    // Each wrapper refuses a null pointer to the entry-point pointer.
    EXPECT_EQ(CFastCallMgr::FastCall_Initialize(nullptr), ORSA_E_INVALID_ARG);
    EXPECT_EQ(CFastCallMgr::FastCall_Uninitialize(nullptr), ORSA_E_INVALID_ARG);
    INTERFACE_FASTCALL_CALLFUNC none = nullptr;
    // A pointer to a null function pointer is refused as well; the default JSON handles are never
    // used.
    EXPECT_EQ(CFastCallMgr::FastCall_CallFunc(&none, ORSA_JSON_HANDLE{}, ORSA_JSON_HANDLE{}), ORSA_E_INVALID_ARG);

    STRUCT_FASTCALL_INTERFACE record;
    ASSERT_EQ(CFastCallMgr::LookUpInterfaceByLibraryPath(WidePluginPath("fctest_good"), record), ORSA_SUCCESS);
    // The wrapper calls the plug-in's initialise again even though the look-up already did, giving
    // a count of 2.
    EXPECT_EQ(CFastCallMgr::FastCall_Initialize(&record.fpInitialize), ORSA_SUCCESS);
    EXPECT_EQ(Count("fctest_good", "initialize"), 2);
}

// Eight threads make their first look-up at the same moment and then call the plug-in many times at once.
TEST_F(CFastCallMgrTest, ConcurrentFirstCallsLoadOnceAndCallsRunInParallel)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 50;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::future<int>> results;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread counts itself ready and then spins on `go`, so all eight first look-ups
        // start together.
        results.push_back(std::async(std::launch::async, [&, t] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            int good = 0;
            for (int i = 0; i < kCalls; ++i) {
                // Members in key order, the order in which the JSON library writes them.
                std::wstring input =
                    L"{\"call\":" + std::to_wstring(i) + L",\"thread\":" + std::to_wstring(t) + L"}";
                // Each call whose echo matches adds 1, so a clean thread returns kCalls.
                good += Call(WidePluginPath("fctest_good"), input) == input;
            }
            return good;
        }));
    }
    // The main thread releases the threads only once all eight are spinning.
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go = true;
    for (auto& result : results) {
        // The bounded wait turns a deadlock into a failure instead of a hang.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a caller hangs";
        EXPECT_EQ(result.get(), kCalls);
    }
    // One version query and one initialise across eight racing threads show a single load; 8 × 50
    // = 400 calls must all reach the plug-in.
    EXPECT_EQ(Count("fctest_good", "versioning"), 1);
    EXPECT_EQ(Count("fctest_good", "initialize"), 1);
    EXPECT_EQ(Count("fctest_good", "call"), kThreads * kCalls);
}

TEST_F(CFastCallMgrTest, FailuresAreLogged)
{
    testsupport::TempDir logFolder;
    // Captures the manager's log records into a fresh folder for this test.
    testsupport::LogCapture log(logFolder.path());
    ASSERT_TRUE(log.Ready());
    EXPECT_EQ(LookUp(WidePluginPath("fctest_too_new")), CFastCallMgr::kVersionTooNew);
    EXPECT_EQ(LookUp(WidePluginPath("fctest_no_uninitialize")), CFastCallMgr::kInterfaceMissing);
    EXPECT_EQ(LookUp(WidePluginPath("fctest_init_fails_once")), CFastCallMgr::kInitializeFailed);
    EXPECT_EQ(LookUp(WidePluginPath("fctest_good")), ORSA_SUCCESS);
    CFastCallMgr::UnloadAndFlushCache();

    const std::string good = PluginPath("fctest_good").string();
    // Each fragment must appear in some record: the entry trace, the path, each failure's reason,
    // and the unload message from the flush.
    for (const std::string& text : std::vector<std::string>{
             "==> CFastCallMgr::LookUpInterfaceByLibraryPath", "[wstrLibPath=" + good + "]",
          "FastCall DLL to be loaded=" + good, "The version is newer than FastCallMgr.",
          "GetProcAddress INTERFACE_FASTCALL_UNINITIALIZE GetLastError=0x7f", "Interface is missing.",
          "INTERFACE_FASTCALL_INITIALIZE ORSA_STATUS=0xe0ff0001", good + " is unloading."})
        EXPECT_TRUE(log.Contains(text)) << text;
    bool tagged = false;
    // Checks that one record carries the manager's module name, source file and level as well as
    // the text.
    for (const auto& record : log.Records())
        tagged = tagged || (record.module == "Fast Call Manager" && record.sourceFile == "CFastCallMgr.cpp" &&
                            record.text == "Interface is missing." && record.level == 5);
    EXPECT_TRUE(tagged);
}

namespace {

// A key the host root's signer list accepts, added for the test.
std::optional<os::crypto::Ed25519Key> AcceptedKey()
{
    // Returns nothing if key generation, loading the list or saving it fails. On success, the list
    // in the default file also accepts the new key.
    auto key = os::crypto::Ed25519Key::Generate();
    auto list = CorvaneUtility::Configuration::SignerList::Load(CorvaneUtility::Configuration::SignerList::DefaultFile());
    if (!key || !list)
        return std::nullopt;
    list->Add(key->PublicKey(), "test");
    if (!list->Save(CorvaneUtility::Configuration::SignerList::DefaultFile()))
        return std::nullopt;
    return key;
}

// Writes a signature file for `file`; false if signing or writing fails.
bool Sign(const os::crypto::Ed25519Key& key, const fs::path& file)
{
    CorvaneUtility::Configuration::SignatureFile signature;
    signature.signer = key.PublicKey();
    return key.SignFile(file, signature.signature) == 0 && signature.Write(file);
}

} // namespace

// A signed plug-in whose own libraries would load from beside it: each of them must be signed too, including a
// variant in a hardware-capability subfolder that the loader may take instead of the plain file.
TEST_F(CFastCallMgrTest, PluginWhoseDependencyIsUnsignedIsNeverLoaded)
{
    auto key = AcceptedKey();
    ASSERT_TRUE(key);
    struct Case {
        const char* what;
        bool signPlain;
        const char* variant; // a subfolder holding a copy of the dependency, or null
        bool signVariant;
        ORSA_STATUS status;
    };
    // Refusals first: once the dependency has loaded from one folder, the loader would reuse it for all.
    const Case cases[] = {
        {"unsigned beside the plug-in", false, nullptr, false, CFastCallMgr::kTrustCheckFailed},
        {"signed, with an unsigned legacy variant", true, "x86_64", false, CFastCallMgr::kTrustCheckFailed},
        {"signed, with an unsigned glibc-hwcaps variant", true, "glibc-hwcaps/x86-64-v2", false,
         CFastCallMgr::kTrustCheckFailed},
        {"signed, with a signed variant", true, "glibc-hwcaps/x86-64-v2", true, ORSA_SUCCESS},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's description.
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps copies and signatures from earlier cases out of it.
        testsupport::TempDir folder;
        fs::path plugin = CopyPlugin("fctest_needs_dependency", folder.path());
        fs::path dependency = CopyPlugin("fctest_dependency", folder.path());
        if (c.signPlain) {
            ASSERT_TRUE(Sign(*key, dependency));
        }
        fs::path variant;
        if (c.variant) {
            fs::create_directories(folder.path() / c.variant);
            // The subfolder holds a second copy of the dependency, signed only when the case asks
            // for it.
            variant = CopyPlugin("fctest_dependency", folder.path() / c.variant);
            if (c.signVariant) {
                ASSERT_TRUE(Sign(*key, variant));
            }
        }
        testsupport::TempDir logFolder;
        // The second argument is the capture's setting for the manager's module.
        testsupport::LogCapture log(logFolder.path(), "Fast Call Manager=2");
        EXPECT_EQ(LookUp(plugin.wstring()), c.status);
        if (c.status == ORSA_SUCCESS) {
            EXPECT_TRUE(IsLoaded(plugin));
            continue;
        }
        EXPECT_TRUE(log.Contains("A library it needs failed the signer check."));
        // The log must name the unsigned file: the variant when there is one, otherwise the plain
        // dependency.
        EXPECT_TRUE(log.Contains((c.variant ? variant : dependency).string()));
        EXPECT_FALSE(IsLoaded(plugin));
        EXPECT_FALSE(IsLoaded(dependency));
        // Refused before the plug-in's version query, so neither the plug-in nor its dependency
        // stays mapped.
        EXPECT_EQ(Count("fctest_needs_dependency", "versioning"), 0);
    }
}
