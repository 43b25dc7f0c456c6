// The service control manager's calls (WinSvc.h) over the registry, the state files and spawned processes.

#include "os/services/ServiceStateFile.h"
#include "os/services/WinSvc.h"

#include "os/kernel/CommandLine.h"
#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Spawn.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"
#include "os/registry/Elevation.h"
#include "os/registry/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Each service is a subkey of this path under HKEY_LOCAL_MACHINE; OpenServiceKey appends the name
// after a backslash.
constexpr const wchar_t* kServicesKey = L"System\\CurrentControlSet\\Services";
// StartServiceW puts this variable in the service's environment, and RegisterServiceCtrlHandlerW
// reads it back to match the name a service registers under.
constexpr const char* kServiceNameVariable = "PANEHOST_SERVICE_NAME";

// What a standard user may hold.
constexpr DWORD kUserManagerRights = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS |
                                     READ_CONTROL;
constexpr DWORD kUserServiceRights = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                     SERVICE_INTERROGATE | READ_CONTROL;

// Expands each generic right into the manager rights it stands for, then strips the generic bits
// so the result can be compared with kUserManagerRights and with the right each call checks.
// Example: GENERIC_READ alone yields READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE |
// SC_MANAGER_QUERY_LOCK_STATUS | SC_MANAGER_CONNECT, all within what a standard user may hold.
DWORD MapManagerRights(DWORD access)
{
    if (access & GENERIC_READ)
        access |= READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
    if (access & GENERIC_WRITE)
        access |= READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
    if (access & GENERIC_EXECUTE)
        access |= READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    if (access & GENERIC_ALL)
        access |= SC_MANAGER_ALL_ACCESS;
    // Every open connects.
    return (access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL)) | SC_MANAGER_CONNECT;
}

// Works the same way for service handles but adds no right of its own. A request of 0 maps to 0,
// which passes the standard-user check and then fails every Check that needs a right.
DWORD MapServiceRights(DWORD access)
{
    if (access & GENERIC_READ)
        access |= READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
                  SERVICE_ENUMERATE_DEPENDENTS;
    if (access & GENERIC_WRITE)
        access |= READ_CONTROL | SERVICE_CHANGE_CONFIG;
    if (access & GENERIC_EXECUTE)
        access |= READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                  SERVICE_USER_DEFINED_CONTROL;
    if (access & GENERIC_ALL)
        access |= SERVICE_ALL_ACCESS;
    return access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// What a handle value stands for. Find hands out copies, so no lock is held while a call uses an
// entry.
struct HandleEntry {
    bool isService = false;
    DWORD access = 0;
    std::wstring name;         // services only: the name as the registry spells it
    bool statusHandle = false; // a service's own handle for reporting its state
};

// The handles of this process. Handle values are never reused within a process.
class HandleRegistry {
public:
    static HandleRegistry& Instance()
    {
        static HandleRegistry registry;
        return registry;
    }

    // Values step by 4 from the starting base, so the first handle is 0x5C0004. Because the value
    // is never zero, it is never mistaken for the null failure return.
    std::uintptr_t Add(HandleEntry entry)
    {
        std::lock_guard lock(m_lock);
        std::uintptr_t value = (m_next += 4);
        m_entries.emplace(value, std::move(entry));
        return value;
    }

    bool Find(const void* handle, HandleEntry& entry)
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_entries.end())
            return false;
        // Copied out under the lock, so a concurrent Remove cannot affect what the caller goes on
        // to read.
        entry = found->second;
        return true;
    }

    bool Remove(const void* handle)
    {
        std::lock_guard lock(m_lock);
        return m_entries.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
    }

private:
    std::mutex m_lock;
    std::unordered_map<std::uintptr_t, HandleEntry> m_entries;
    std::uintptr_t m_next = 0x5C0000;
};

// The handle's entry when it is a handle of the wanted kind holding `right`; else the last error is set.
bool Check(const void* handle, bool service, DWORD right, HandleEntry& entry)
{
    // Status handles from RegisterServiceCtrlHandlerW are refused here, so they reach only
    // SetServiceStatus.
    if (!HandleRegistry::Instance().Find(handle, entry) || entry.isService != service || entry.statusHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Every bit of `right` must be held. For example, a handle opened with only
    // SERVICE_QUERY_STATUS fails a SERVICE_START check with ERROR_ACCESS_DENIED.
    if ((entry.access & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The service's key opened for reading, or null with the last error set.
HKEY OpenServiceKey(const std::wstring& name)
{
    HKEY key = nullptr;
    std::wstring path = std::wstring(kServicesKey) + L"\\" + name;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        return key;
    // A missing key is reported in the service manager's terms; other registry errors pass through
    // as they are.
    SetLastError(status == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<DWORD>(status));
    return nullptr;
}

bool ReadString(HKEY key, const wchar_t* name, std::wstring& text)
{
    DWORD type = 0;
    DWORD size = 0;
    // The first query learns only the type and byte size. A value of any type other than the two
    // string types counts as absent.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // One spare character keeps the buffer non-empty even for a zero size.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    // The buffer is cut to the size the second query reports, then trailing terminators are
    // dropped, so `text` holds only the characters.
    buffer.resize(size / sizeof(wchar_t));
    while (!buffer.empty() && buffer.back() == L'\0')
        buffer.pop_back();
    text = buffer;
    return true;
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD size = sizeof(value);
    // True only for a REG_DWORD value that was read successfully.
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// A service runs with an environment of its own, never its starter's: a starter's variables (a library path, a
// preload, a changed PATH or HOME) must not follow the program into a process that runs with administrator
// rights. It gets a fixed PATH, the host root it was started in and the name it was started under.
std::vector<std::string> ServiceEnvironment(const std::wstring& name)
{
    std::error_code ec;
    // An absolute root keeps PANEHOST_ROOT meaningful for a service that runs from the working
    // directory "/". If making it absolute fails, the path is passed as it is.
    std::filesystem::path root = std::filesystem::absolute(os::kernel::HostRoot::Path(), ec);
    if (ec)
        root = os::kernel::HostRoot::Path();
    return {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "PANEHOST_ROOT=" + root.string(),
            std::string(kServiceNameVariable) + "=" + os::kernel::WideToUtf8(name)};
}

// Sets only the type, state and accepted controls; every other field is zero. A null status is
// ignored, so ControlService can call this whether or not the caller passed one.
void FillStatus(DWORD state, LPSERVICE_STATUS status)
{
    if (!status)
        return;
    *status = SERVICE_STATUS{};
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status->dwCurrentState = state;
    status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

// The end of a call that changed the state file: FALSE when the file could not be changed (its error is already
// the last error) or when the change was refused with `error`.
BOOL Finish(bool written, DWORD error)
{
    if (!written)
        return FALSE;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

} // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess)
{
    // Only the local machine and the active database are served. Anything else is
    // ERROR_INVALID_NAME, before any rights are checked.
    if ((machineName && *machineName) || (databaseName && *databaseName && std::wstring(databaseName) != L"ServicesActive")) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    DWORD access = MapManagerRights(desiredAccess);
    // A standard user asking for more than kUserManagerRights is refused outright rather than
    // handed a weaker handle.
    if (!os::registry::Elevation::IsAdministrator() && (access & ~kUserManagerRights) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Success clears the last error, so a caller reading it after a good open sees no earlier
    // code.
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(HandleRegistry::Instance().Add(HandleEntry{false, access, {}}));
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess)
{
    HandleEntry managerEntry;
    if (!Check(manager, false, SC_MANAGER_CONNECT, managerEntry))
        return nullptr;
    if (!serviceName || !*serviceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::wstring name(serviceName);
    // Separators are refused because the name is appended to the registry path; a name such as
    // "a\\b" would otherwise open a nested key.
    if (name.find(L'\\') != std::wstring::npos || name.find(L'/') != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // The key is opened only to prove the service exists. The handle keeps only the name, so later
    // calls look the service up again when they need it.
    HKEY key = OpenServiceKey(name);
    if (!key)
        return nullptr;
    RegCloseKey(key);
    DWORD access = MapServiceRights(desiredAccess);
    // Existence is checked before rights, so a standard user asking too much for a missing service
    // gets ERROR_SERVICE_DOES_NOT_EXIST.
    if (!os::registry::Elevation::IsAdministrator() && (access & ~kUserServiceRights) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(HandleRegistry::Instance().Add(HandleEntry{true, access, name}));
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    // Removing the entry is the whole close. Since values are not reused, a second close of the
    // same value fails with ERROR_INVALID_HANDLE.
    if (!HandleRegistry::Instance().Remove(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    HandleEntry entry;
    if (!Check(service, true, SERVICE_QUERY_STATUS, entry))
        return FALSE;
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key = OpenServiceKey(entry.name); // a service deleted meanwhile
    if (!key)
        return FALSE;
    RegCloseKey(key);
    // The state file is named after the lower-cased service name, so handles opened under
    // different spellings share one record.
    os::services::ServiceStateFile file(entry.name);
    FillStatus(os::services::ServiceStateFile::CurrentState(file.Read()), status);
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments)
{
    HandleEntry entry;
    if (!Check(service, true, SERVICE_START, entry))
        return FALSE;
    HKEY key = OpenServiceKey(entry.name);
    if (!key)
        return FALSE;
    std::wstring imagePath;
    // Start defaults to 3 when it is absent. That is not SERVICE_DISABLED, so only an explicit 4
    // blocks the start.
    DWORD startType = 3;
    bool haveImage = ReadString(key, L"ImagePath", imagePath);
    (void)ReadDword(key, L"Start", startType);
    RegCloseKey(key);
    if (startType == SERVICE_DISABLED) {
        SetLastError(ERROR_SERVICE_DISABLED);
        return FALSE;
    }
    // An ImagePath that is missing, is not a string, or splits into no parts cannot be run.
    std::vector<std::wstring> image = haveImage ? os::kernel::SplitCommandLine(imagePath) : std::vector<std::wstring>{};
    if (image.empty()) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    // A null argument pointer becomes an empty argument, so the number of arguments stays as
    // given.
    for (DWORD i = 0; arguments && i < argumentCount; ++i)
        image.push_back(arguments[i] ? arguments[i] : L"");

    os::services::ServiceStateFile file(entry.name);
    // Checked and recorded under the file's lock, so two starters never both spawn the service.
    DWORD error = ERROR_SUCCESS;
    bool written = file.Update([&](os::services::ServiceRecord& record) {
        if (os::services::ServiceStateFile::CurrentState(record) != SERVICE_STOPPED) {
            error = ERROR_SERVICE_ALREADY_RUNNING;
            return false;
        }
        os::kernel::SpawnRequest request;
        for (const std::wstring& part : image)
            request.arguments.push_back(os::kernel::WideToUtf8(part));
        // The first part is the program. Backslashes become slashes, so an image written as
        // bin\\svc names bin/svc here.
        std::string program = request.arguments.front();
        for (char& c : program)
            if (c == '\\')
                c = '/';
        request.program = program;
        // Together with ServiceEnvironment, this gives the child none of the starter's variables.
        request.inheritEnvironment = false;
        request.environment = ServiceEnvironment(entry.name);
        request.workingDirectory = "/";
        request.newProcessGroup = true;
        // One descriptor serves as input, output and error. When /dev/null cannot be opened, no
        // mapping is given.
        os::kernel::UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (devNull.Valid())
            request.descriptors = {{0, devNull.Get()}, {1, devNull.Get()}, {2, devNull.Get()}};
        os::kernel::ChildProcess child;
        // On a spawn failure the errno becomes a Win32 code and the record is left unwritten, so
        // the service still reads as stopped.
        if (int spawnError = os::kernel::ChildProcess::Start(request, child)) {
            error = os::kernel::Win32ErrorFromErrno(spawnError);
            return false;
        }
        record.pid = child.Pid();
        // The start time lets CurrentState tell this child from a later process that reuses its
        // pid. When the start time cannot be read, 0 is stored.
        std::optional<std::uint64_t> startTime = os::services::ServiceStateFile::ProcessStartTime(child.Pid());
        record.startTime = startTime.value_or(0);
        // The record stays START_PENDING until the service itself calls SetServiceStatus with
        // SERVICE_RUNNING.
        record.reportedState = SERVICE_START_PENDING;
        // The service outlives this handle; it is reaped with this process's other stray children.
        return true;
    });
    return Finish(written, error);
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    // The needed right is chosen before the control is validated. So an unknown control on a
    // handle without SERVICE_USER_DEFINED_CONTROL fails with ERROR_ACCESS_DENIED, not
    // ERROR_INVALID_SERVICE_CONTROL.
    DWORD right = control == SERVICE_CONTROL_STOP ? SERVICE_STOP
                  : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                           : SERVICE_USER_DEFINED_CONTROL;
    HandleEntry entry;
    if (!Check(service, true, right, entry))
        return FALSE;
    os::services::ServiceStateFile file(entry.name);
    // Interrogation only reads, so it never creates the services folder or the state file.
    if (control == SERVICE_CONTROL_INTERROGATE) {
        FillStatus(os::services::ServiceStateFile::CurrentState(file.Read()), status);
        return TRUE;
    }
    if (control != SERVICE_CONTROL_STOP) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    // Starts as STOPPED, so the status reports stopped when the file cannot be updated before the
    // lambda runs.
    DWORD state = SERVICE_STOPPED;
    DWORD error = ERROR_SUCCESS;
    bool written = file.Update([&](os::services::ServiceRecord& record) {
        state = os::services::ServiceStateFile::CurrentState(record);
        if (state == SERVICE_STOPPED) {
            error = ERROR_SERVICE_NOT_ACTIVE;
            return false;
        }
        // SIGTERM is sent only after CurrentState has matched the recorded pid with its start time
        // under the file's lock.
        if (kill(record.pid, SIGTERM) != 0) {
            error = os::kernel::Win32ErrorFromErrno(errno);
            return false;
        }
        // The record shows STOP_PENDING until the process ends; CurrentState then answers
        // SERVICE_STOPPED.
        record.reportedState = state = SERVICE_STOP_PENDING;
        return true;
    });
    // The status is filled even when the stop is refused, using the state the lambda saw.
    FillStatus(state, status);
    return Finish(written, error);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION)
{
    // Without the variable there is no started name to match, so registering fails.
    const char* started = std::getenv(kServiceNameVariable);
    if (!serviceName || !started) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    std::wstring name(serviceName);
    std::wstring startedName = os::kernel::Utf8ToWide(started);
    // Names compare case-insensitively through towlower, so "MySvc" matches a service started
    // under "mysvc".
    auto lower = [](std::wstring text) {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(std::towlower(c));
        return text;
    };
    if (lower(name) != lower(startedName)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // The handle is marked as a status handle, so Check refuses it and only SetServiceStatus
    // accepts it.
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(HandleRegistry::Instance().Add(HandleEntry{true, 0, name, true}));
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status)
{
    HandleEntry entry;
    if (!HandleRegistry::Instance().Find(handle, entry) || !entry.statusHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The service records its own pid and start time. For the process the starter spawned, these
    // are the same pair the starter already wrote.
    int self = static_cast<int>(getpid());
    std::optional<std::uint64_t> startTime = os::services::ServiceStateFile::ProcessStartTime(self);
    os::services::ServiceStateFile file(entry.name);
    // The starter recorded this process under the same lock before the service could get here; a service run
    // by a person under that name records itself.
    return file.Update([&](os::services::ServiceRecord& record) {
               record.pid = self;
               record.startTime = startTime.value_or(0);
               // Any reported state is stored. While the process lives, CurrentState answers any
               // value other than RUNNING and STOP_PENDING as START_PENDING.
               record.reportedState = status->dwCurrentState;
               return true;
           })
               ? TRUE
               : FALSE;
}
