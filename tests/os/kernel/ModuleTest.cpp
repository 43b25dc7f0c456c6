/*
 * Checks the library loader. A DLL name is looked up in the DLL directory regardless of case, and
 * KERNELTESTMODULE.DLL resolves to the .so file. Missing, malformed and empty names each get their
 * own error code, GetModuleFileNameW keeps its truncation contract, and the built-in kernel32
 * exports SetDllDirectoryW and GetDllDirectoryW that drive the same loader. The fixture clears the
 * DLL directory after each test so no setting carries into the next.
 */
#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"
#include "os/kernel/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ModuleTest : public ::testing::Test {
protected:
    // Passing null clears whatever directory the test set.
    void TearDown() override { SetDllDirectoryW(nullptr); }
};

} // namespace

TEST_F(ModuleTest, DllNameIsFoundInTheDllDirectoryIgnoringCase)
{
    SetDllDirectoryW(testsupport::BinaryDir().wstring().c_str());
    HMODULE module = LoadLibraryW(L"KERNELTESTMODULE.DLL");
    ASSERT_NE(module, nullptr) << GetLastError();
    // The export is looked up by exact name, and the cast assumes it takes no arguments and
    // returns int.
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "KernelTestModule_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    // The name asked for was upper case with a .dll suffix, yet the path found is the library file
    // with its own case and a .so suffix.
    EXPECT_NE(std::wstring(path, length).find(L"KernelTestModule.so"), std::wstring::npos);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, FailuresMapToWindowsCodes)
{
    testsupport::TempDir dir;
    // A text file under the .so name means loading notalibrary.dll finds a file that is not a
    // library, which gives ERROR_BAD_EXE_FORMAT rather than ERROR_MOD_NOT_FOUND.
    std::ofstream(dir.path() / "notalibrary.so") << "just text";
    struct Case {
        std::wstring name;
        DWORD error;
    };
    const Case cases[] = {
        {(dir.path() / "missing.dll").wstring(), ERROR_MOD_NOT_FOUND},
        {(dir.path() / "notalibrary.dll").wstring(), ERROR_BAD_EXE_FORMAT},
        {L"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadLibraryW(c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error) << os::kernel::WideToUtf8(c.name);
    }
}

TEST_F(ModuleTest, ProgramFileNameTruncatesWithTheWindowsContract)
{
    wchar_t full[4096];
    DWORD length = GetModuleFileNameW(nullptr, full, 4096);
    ASSERT_GT(length, 4u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    wchar_t small[4];
    // With a 4-character buffer, 3 characters and a terminator are copied. The call returns the
    // buffer size 4 and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(full, 3));
}

TEST_F(ModuleTest, Kernel32IsBuiltInAndExportsTheDllDirectoryFunctions)
{
    HMODULE kernel32 = GetModuleHandleW(L"KERNEL32.DLL");
    ASSERT_NE(kernel32, nullptr);
    // Loading kernel32 by name returns the same built-in handle that GetModuleHandleW found, in a
    // different case.
    EXPECT_EQ(LoadLibraryW(L"kernel32.dll"), kernel32);
    EXPECT_TRUE(FreeLibrary(kernel32)); // a no-op: the module stays usable

    using SetDllDirectoryProc = BOOL (*)(LPCWSTR);
    using GetDllDirectoryProc = DWORD (*)(DWORD, LPWSTR);
    auto setDirectory = reinterpret_cast<SetDllDirectoryProc>(GetProcAddress(kernel32, "SetDllDirectoryW"));
    auto getDirectory = reinterpret_cast<GetDllDirectoryProc>(GetProcAddress(kernel32, "GetDllDirectoryW"));
    ASSERT_NE(setDirectory, nullptr);
    ASSERT_NE(getDirectory, nullptr);
    // The built-in module does not export this function, and the failed lookup sets
    // ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(kernel32, "CreateRemoteThread"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // The looked-up function is the real one: the loader uses the folder it sets.
    ASSERT_TRUE(setDirectory(testsupport::BinaryDir().wstring().c_str()));
    HMODULE module = LoadLibraryW(L"kerneltestmodule.dll");
    ASSERT_NE(module, nullptr);
    wchar_t folder[4096];
    DWORD length = getDirectory(4096, folder);
    EXPECT_EQ(std::wstring(folder, length), testsupport::BinaryDir().wstring());
    // With a 2-character buffer, the result is length + 1, the size needed including the
    // terminator.
    EXPECT_EQ(getDirectory(2, folder), length + 1); // too small: the size needed
    EXPECT_EQ(GetModuleHandleW(L"kerneltestmodule.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, ModuleHandleOfALibraryNotLoadedFails)
{
    SetDllDirectoryW(testsupport::BinaryDir().wstring().c_str());
    // Setting the directory loads nothing, and GetModuleHandleW only finds modules already loaded,
    // so it fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleHandleW(L"kerneltestmodule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Null asks for the program's own module, which is loaded.
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}
