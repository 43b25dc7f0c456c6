// The loader's view of what a plug-in needs, as the fast-call manager asks for it before loading a plug-in.
#include "os/kernel/LibraryDependencies.h"

#include "FastCallFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

namespace fs = std::filesystem;
using os::kernel::LibraryDependencies;

namespace {

fs::path Copy(const std::string& name, const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy_file(testsupport::BinaryDir() / (name + ".so"), folder / (name + ".so"),
                  fs::copy_options::overwrite_existing);
    return folder / (name + ".so");
}

// The libraries listed outside the system folders (a system library the process has not loaded yet may be
// listed too).
std::vector<fs::path> Files(const LibraryDependencies::Result& result)
{
    std::vector<fs::path> files;
    for (const auto& library : result.libraries) {
        if (!library.inSystemFolder)
            files.push_back(library.file);
    }
    return files;
}

// The plug-ins link the JSON library, which the fixture has the process load first, as the host does.
class LibraryDependenciesTest : public fastcalltest::FastCallFixture {};

TEST_F(LibraryDependenciesTest, ADependencyBesideThePluginIsFoundThroughItsOrigin)
{
    testsupport::TempDir folder;
    fs::path plugin = Copy("fctest_needs_dependency", folder.path());

    // Not there yet: nothing would be loaded for it, and the load fails on it.
    auto without = LibraryDependencies::Resolve(plugin);
    ASSERT_EQ(without.error, ERROR_SUCCESS);
    EXPECT_TRUE(Files(without).empty());
    EXPECT_EQ(without.missing, std::vector<std::string>{"fctest_dependency.so"});

    fs::path dependency = Copy("fctest_dependency", folder.path());
    auto with = LibraryDependencies::Resolve(plugin);
    ASSERT_EQ(with.error, ERROR_SUCCESS);
    // Nothing else outside the system folders is needed.
    ASSERT_EQ(Files(with), std::vector<fs::path>{dependency});
    for (const auto& library : with.libraries) {
        if (library.file == dependency) {
            EXPECT_EQ(library.name, "fctest_dependency.so");
            EXPECT_EQ(library.neededBy, plugin);
        }
    }
    EXPECT_TRUE(with.missing.empty());
}

TEST_F(LibraryDependenciesTest, EveryVariantTheLoaderMayTakeIsListed)
{
    testsupport::TempDir folder;
    fs::path plugin = Copy("fctest_needs_dependency", folder.path());
    fs::path hwcaps = Copy("fctest_dependency", folder.path() / "glibc-hwcaps" / "x86-64-v3");
    fs::path legacy = Copy("fctest_dependency", folder.path() / "tls" / "x86_64");
    // A file of another kind under the name is passed by, as the loader passes it by.
    fs::create_directories(folder.path() / "x86_64");
    std::ofstream(folder.path() / "x86_64" / "fctest_dependency.so") << "not a library";

    // Only variants: the loader may take one, or go on searching past this folder.
    auto variants = LibraryDependencies::Resolve(plugin);
    ASSERT_EQ(variants.error, ERROR_SUCCESS);
    EXPECT_EQ(Files(variants), (std::vector<fs::path>{hwcaps, legacy}));
    EXPECT_EQ(variants.missing, std::vector<std::string>{"fctest_dependency.so"});

    fs::path plain = Copy("fctest_dependency", folder.path());
    auto all = LibraryDependencies::Resolve(plugin);
    ASSERT_EQ(all.error, ERROR_SUCCESS);
    EXPECT_EQ(Files(all), (std::vector<fs::path>{hwcaps, legacy, plain}));
    EXPECT_TRUE(all.missing.empty());
}

TEST_F(LibraryDependenciesTest, FilesThatAreNoLibrariesOfThisProcess)
{
    testsupport::TempDir folder;
    std::ofstream(folder.path() / "text.so") << "this is not a shared object";
    // An ELF header that claims far more program headers than the file holds.
    std::string header(64, '\0');
    std::ifstream(testsupport::BinaryDir() / "fctest_dependency.so", std::ios::binary).read(header.data(), 64);
    header[0x38] = '\xff'; // e_phnum
    header[0x39] = '\x0f';
    std::ofstream(folder.path() / "cut.so", std::ios::binary) << header;

    struct Case {
        fs::path file;
        DWORD error;
    };
    const Case cases[] = {
        {folder.path() / "text.so", ERROR_BAD_EXE_FORMAT},
        {folder.path() / "missing.so", ERROR_BAD_EXE_FORMAT},
        {folder.path(), ERROR_BAD_EXE_FORMAT},
        {folder.path() / "cut.so", ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        auto result = LibraryDependencies::Resolve(c.file);
        EXPECT_EQ(result.error, c.error) << c.file;
        EXPECT_EQ(result.problem, c.file) << c.file;
    }
}

TEST_F(LibraryDependenciesTest, SystemFolders)
{
    testsupport::TempDir folder;
    fs::path own = Copy("fctest_dependency", folder.path());
    std::error_code ec;
    fs::create_symlink("/usr/lib", folder.path() / "link", ec);
    ASSERT_FALSE(ec);
    struct Case {
        fs::path file;
        bool system;
    };
    const Case cases[] = {
        {"/lib/x86_64-linux-gnu/libc.so.6", true},
        {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", true},
        {folder.path() / "link" / "x86_64-linux-gnu" / "libc.so.6", true}, // through a link into a system folder
        {own, false},
        {"/usr/lib/../../tmp/x.so", false},
        {"/usr/libx/y.so", false},
        {"/usr/lib", false}, // the folder itself is no library in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryDependencies::InSystemFolder(c.file), c.system) << c.file;
}

// top -> middle -> leaf, the middle and the leaf in "<top's folder>/lib". The top's DT_RPATH also serves the
// middle, which names no folder; its DT_RUNPATH serves only the top's own entries. The real loader is asked too.
TEST_F(LibraryDependenciesTest, RpathServesTheWholeChainAndRunpathOnlyItsOwnLibrary)
{
    struct Case {
        const char* top;
        bool leafFound;
    };
    // The failing load first: a load that succeeds leaves nothing behind once closed, but one never knows.
    const Case cases[] = {{"chain_top_runpath", false}, {"chain_top_rpath", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        testsupport::TempDir folder;
        fs::path top = Copy(c.top, folder.path());
        fs::path middle = Copy("chain_middle", folder.path() / "lib");
        fs::path leaf = Copy("chain_leaf", folder.path() / "lib");

        auto result = LibraryDependencies::Resolve(top);
        ASSERT_EQ(result.error, ERROR_SUCCESS);
        if (c.leafFound) {
            ASSERT_EQ(Files(result), (std::vector<fs::path>{middle, leaf}));
            for (const auto& library : result.libraries) {
                if (library.file == leaf) {
                    EXPECT_EQ(library.neededBy, middle);
                }
            }
            EXPECT_TRUE(result.missing.empty());
        } else {
            EXPECT_EQ(Files(result), std::vector<fs::path>{middle});
            EXPECT_EQ(result.missing, std::vector<std::string>{"chain_leaf.so"});
        }

        void* handle = dlopen(top.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_EQ(handle != nullptr, c.leafFound) << (handle ? "" : dlerror());
        if (handle) {
            void* loadedLeaf = dlopen(leaf.c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_NE(loadedLeaf, nullptr) << "the loader took the leaf from elsewhere";
            if (loadedLeaf)
                dlclose(loadedLeaf);
            dlclose(handle);
        }
    }
}

} // namespace
