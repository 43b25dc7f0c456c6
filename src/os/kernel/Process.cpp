/*
 * Maps the Windows process calls onto Linux processes and the handle table. CreateProcessW
 * resolves the program, turns the command line, environment block, working folder and standard
 * handles into a SpawnRequest, and starts the child. It then wraps the child in a ProcessObject
 * and a ProcessMainThread and inserts both into the HandleTable. The other calls look a handle up
 * as a ProcessObject and check its access before acting. GetCurrentProcess gives a fixed pseudo
 * value and creates no table entry.
 */
#include "os/kernel/Process.h"

#include "os/kernel/CommandLine.h"
#include "os/kernel/File.h"
#include "os/kernel/HandleTable.h"
#include "os/kernel/LastError.h"
#include "os/kernel/ProcessMainThread.h"
#include "os/kernel/ProcessObject.h"
#include "os/kernel/Spawn.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using os::kernel::HandleTable;
using os::kernel::ProcessObject;

namespace {

// Every backslash becomes a slash, so "bin\\tool.exe" becomes "bin/tool.exe" before any path test.
std::wstring WithSlashes(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'\\')
            c = L'/';
    }
    return path;
}

bool IsExecutableFile(const fs::path& path)
{
    // stat follows symlinks, and the file must be a regular file that this process may execute, so
    // a directory with its x bit set is rejected.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The names a program may have here: as given, and without a ".exe" ending.
std::vector<std::string> NameForms(const std::wstring& name)
{
    // The form as given comes first. "tool.EXE" gives {"tool.EXE", "tool"}, since the ending is
    // compared without case, while a bare ".exe" (size 4) gives only itself.
    std::vector<std::string> forms{os::kernel::WideToUtf8(name)};
    if (name.size() > 4 && os::kernel::EqualsNoCase(std::wstring_view(name).substr(name.size() - 4), L".exe"))
        forms.push_back(os::kernel::WideToUtf8(name.substr(0, name.size() - 4)));
    return forms;
}

std::optional<fs::path> ResolveProgram(const std::wstring& text)
{
    std::wstring name = WithSlashes(text);
    if (name.empty())
        return std::nullopt;
    // A name holding a slash is taken as a path, absolute or relative to the current folder, and
    // is never searched for in other folders.
    if (name.find(L'/') != std::wstring::npos) {
        for (const std::string& form : NameForms(name)) {
            if (IsExecutableFile(form))
                return fs::path(form);
        }
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    std::error_code ec;
    // If the link cannot be read, this folder is skipped and only PATH is searched.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back(self.parent_path());
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        std::size_t start = 0;
        // Both ':' and ';' split the list, and empty pieces are dropped: "/a::/b;" yields "/a" and
        // "/b". When end reaches the size, start passes it and the loop stops.
        while (start <= list.size()) {
            std::size_t end = list.find_first_of(":;", start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                folders.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    // Folders form the outer loop, so "tool" in an earlier folder wins over "tool.exe" in a later
    // one.
    for (const fs::path& folder : folders) {
        for (const std::string& form : NameForms(name)) {
            if (IsExecutableFile(folder / form))
                return folder / form;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ParseEnvironmentBlock(const void* block, bool unicode)
{
    std::vector<std::string> entries;
    if (unicode) {
        // The block ends at an empty string. Because *p is non-zero, each entry is non-empty, so
        // front() has a character to read.
        for (const auto* p = static_cast<const wchar_t*>(block); *p;) {
            std::wstring entry(p);
            p += entry.size() + 1;
            // "=C:=C:\\..." entries keep per-drive folders on Windows; they mean nothing here.
            if (entry.front() != L'=')
                entries.push_back(os::kernel::WideToUtf8(entry));
        }
        return entries;
    }
    for (const auto* p = static_cast<const char*>(block); *p;) {
        std::string entry(p);
        p += entry.size() + 1;
        if (entry.front() != '=')
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

DWORD GetProcessId(HANDLE process)
{
    auto object = os::kernel::ResolveHandle<ProcessObject>(process, 0);
    // A handle that does not resolve to a process gives id 0.
    return object ? object->Id() : 0;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId)
{
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<ProcessObject> process = ProcessObject::Open(processId, error);
    if (!process) {
        SetLastError(error);
        return nullptr;
    }
    DWORD access = process->MapAccess(desiredAccess);
    return HandleTable::Instance().Insert(std::move(process), access, inheritHandle != FALSE);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    // The entry is read directly so that a handle of another kind fails with ERROR_INVALID_HANDLE
    // before rights are checked and before exitCode is tested for null.
    std::optional<HandleTable::Entry> entry = HandleTable::Instance().Lookup(process);
    auto object = entry ? std::dynamic_pointer_cast<ProcessObject>(entry->object) : nullptr;
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(entry->access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // False here means the exit status cannot be known (see Process.h), which is reported as
    // ERROR_NOT_SUPPORTED.
    if (!object->ExitCode(*exitCode)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = os::kernel::ResolveHandle<ProcessObject>(process, PROCESS_TERMINATE);
    if (!object)
        return FALSE;
    // Terminate answers 0 on success, otherwise the Win32 error to set.
    if (DWORD error = object->Terminate(exitCode)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation)
{
    if (!startupInfo || !processInformation || (!applicationName && !commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A null command line is split as an empty string. If no argument results, applicationName
    // alone becomes argv.
    std::vector<std::wstring> arguments = os::kernel::SplitCommandLine(commandLine ? commandLine : L"");
    if (arguments.empty())
        arguments.push_back(applicationName);
    // applicationName, when given, chooses the program, while argv still comes from the command
    // line.
    std::optional<fs::path> program = ResolveProgram(applicationName ? applicationName : arguments.front());
    if (!program) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    os::kernel::SpawnRequest request;
    request.program = program->string();
    for (const std::wstring& argument : arguments)
        request.arguments.push_back(os::kernel::WideToUtf8(argument));
    if (environment) {
        request.inheritEnvironment = false;
        // The flag only chooses how the block is read, wchar_t or char.
        request.environment = ParseEnvironmentBlock(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    }
    if (currentDirectory) {
        std::string folder = os::kernel::WideToUtf8(WithSlashes(currentDirectory));
        std::error_code ec;
        // A path that is missing or is not a folder fails alike, with ERROR_DIRECTORY.
        if (!fs::is_directory(folder, ec)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        request.workingDirectory = folder;
    }
    request.newProcessGroup = (creationFlags & CREATE_NEW_PROCESS_GROUP) != 0;

    HANDLE standard[3];
    if (startupInfo->dwFlags & STARTF_USESTDHANDLES) {
        standard[0] = startupInfo->hStdInput;
        standard[1] = startupInfo->hStdOutput;
        standard[2] = startupInfo->hStdError;
    } else {
        standard[0] = GetStdHandle(STD_INPUT_HANDLE);
        standard[1] = GetStdHandle(STD_OUTPUT_HANDLE);
        standard[2] = GetStdHandle(STD_ERROR_HANDLE);
    }
    // /dev/null is opened at most once and shared by every slot without a file descriptor. It
    // stays open until this function returns, after the child has started. If the open fails, that
    // slot is left out of the request.
    os::kernel::UniqueFd devNull;
    for (int i = 0; i < 3; ++i) {
        int fd = os::kernel::DescriptorOfHandle(standard[i]);
        if (fd < 0) {
            if (!devNull.Valid())
                devNull.Reset(open("/dev/null", O_RDWR | O_CLOEXEC));
            fd = devNull.Get();
        }
        if (fd >= 0)
            request.descriptors.push_back({i, fd});
    }

    ProcessObject::ReapStrays();
    os::kernel::ChildProcess child;
    // Start answers an errno value, 0 on success, which is translated to a Win32 error.
    if (int error = os::kernel::ChildProcess::Start(request, child)) {
        SetLastError(os::kernel::Win32ErrorFromErrno(error));
        return FALSE;
    }
    auto process = ProcessObject::ForChild(std::move(child));
    auto thread = std::make_shared<os::kernel::ProcessMainThread>(process);
    HandleTable& table = HandleTable::Instance();
    processInformation->dwProcessId = process->Id();
    // The thread object stands for the main thread, so its id is the process id.
    processInformation->dwThreadId = process->Id();
    processInformation->hProcess =
        table.Insert(process, PROCESS_ALL_ACCESS, processAttributes && processAttributes->bInheritHandle);
    processInformation->hThread =
        table.Insert(thread, THREAD_ALL_ACCESS, threadAttributes && threadAttributes->bInheritHandle);
    (void)inheritHandles; // standard handles reach the child either way; no other handle is passed on
    // Success explicitly clears any error left by the steps above.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
