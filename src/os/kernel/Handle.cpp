/*
 * Implements the handle calls on top of the process-wide HandleTable. Each call resolves, removes
 * or updates one table entry and reports failure through the last error. Process handles are
 * checked against this process's id, since no other process's table is reachable.
 */
#include "os/kernel/Handle.h"

#include "os/kernel/HandleTable.h"
#include "os/kernel/LastError.h"
#include "os/kernel/ProcessObject.h"

#include <unistd.h>

using os::kernel::HandleTable;

namespace {

// Both process handles of DuplicateHandle must name this process.
bool IsThisProcess(HANDLE process)
{
    // Pseudo handles resolve through Lookup like real ones. A handle to an object that is not a
    // process makes the cast null, so the check fails.
    std::optional<HandleTable::Entry> entry = HandleTable::Instance().Lookup(process);
    auto object = entry ? std::dynamic_pointer_cast<os::kernel::ProcessObject>(entry->object) : nullptr;
    return object && static_cast<int>(object->Id()) == getpid();
}

} // namespace

BOOL CloseHandle(HANDLE object)
{
    // Pseudo handles have no table entry, so Remove would report them as invalid.
    if (HandleTable::IsPseudo(object))
        return TRUE;
    if (!HandleTable::Instance().Remove(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options)
{
    HandleTable& table = HandleTable::Instance();
    // The target process is checked only when a target handle is wanted, so a null `target` can
    // still be used just to close the source.
    if (!IsThisProcess(sourceProcess) || (target && !IsThisProcess(targetProcess))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::optional<HandleTable::Entry> entry = table.Lookup(source);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (target) {
        // With DUPLICATE_SAME_ACCESS, `desiredAccess` is ignored and the source's rights are
        // copied. Otherwise the object's mapping turns generic rights into its own, for example
        // GENERIC_ALL into all of them. Insert raises the object's handle count.
        DWORD access = (options & DUPLICATE_SAME_ACCESS) ? entry->access : entry->object->MapAccess(desiredAccess);
        *target = table.Insert(entry->object, access, inheritHandle != FALSE);
    }
    // The source is closed whatever else happened, as Windows does.
    if ((options & DUPLICATE_CLOSE_SOURCE) && !HandleTable::IsPseudo(source))
        table.Remove(source);
    return TRUE;
}

BOOL GetHandleInformation(HANDLE object, DWORD* flags)
{
    std::optional<HandleTable::Entry> entry = HandleTable::Instance().Lookup(object);
    if (!entry || !flags) {
        // An unknown handle is reported before a null `flags` pointer.
        SetLastError(entry ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *flags = entry->inherit ? HANDLE_FLAG_INHERIT : 0;
    return TRUE;
}

BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags)
{
    // Lookup would accept a pseudo handle, but it has no entry that could hold a flag.
    if (HandleTable::IsPseudo(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only the inherit bit is stored. When the mask lacks it (for example only
    // HANDLE_FLAG_PROTECT_FROM_CLOSE), the call only checks that the handle exists.
    bool known = (mask & HANDLE_FLAG_INHERIT) ? HandleTable::Instance().SetInherit(object, (flags & HANDLE_FLAG_INHERIT) != 0)
                                              : HandleTable::Instance().Lookup(object).has_value();
    if (!known) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
