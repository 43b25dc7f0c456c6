// NamedObjectDirectory: the namespace of named events and mutexes, shared by every process of a host root:
// creating and opening objects by name, and removing a name when its last handle closes.
//
// Names: "Global\\name" lives in HostRoot::GlobalObjectsFolder() (machine-wide), "Local\\name" and a name
// without prefix in HostRoot::LocalObjectsFolder() (the session). Names are case-sensitive, as Windows object
// names are; the rest of a name may not hold another backslash.
//
// Each object is a small file in its scope folder holding the object's SyncState, mapped shared by every
// process that has a handle to it. Which processes hold it is told by flock: a process holds a shared lock on
// the file while it has handles to the object, so "an exclusive lock can be taken" means "nobody holds it".
// Every change to the namespace (create, open, last close) runs under an exclusive flock on the folder's
// ".lock" file, so these steps never interleave, between processes or threads:
//   - create/open an existing file: if nobody holds it (its holders have closed it or died), it is stale:
//     unlink it and go on as if it were missing; else take a shared lock and map it;
//   - create a missing one: a new file (O_EXCL), shared lock, state written before the folder is unlocked;
//   - last close in a process: if an exclusive lock can be taken, this process was the last holder: unlink.
// A process killed while holding handles loses its locks with its descriptors, so its objects become stale and
// the next create starts afresh. Stale files are always unlinked rather than reused, because a process that
// still maps the old file (a thread owning a mutex whose handle it closed) may write to it later.
//
// Within one process each name has one object (kept in a registry while it has handles), so all handles of
// the process share its lock, its waiters and its mapping.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/SyncState.h"

namespace os::kernel {

class SyncObject;

class NamedObjectDirectory {
public:
    enum class Disposition { CreateOrOpen, OpenOnly };
    struct Request {
        SyncKind kind = SyncKind::ManualResetEvent; // for OpenOnly only event versus mutex matters
        bool initialState = false;                  // events made here
        bool initialOwner = false;                  // mutexes made here
        DWORD access = 0;                           // requested rights (generic rights are mapped)
        bool inherit = false;
    };

    // A handle to the named object, or null with the last error set: ERROR_FILE_NOT_FOUND (OpenOnly, no such
    // object), ERROR_INVALID_HANDLE (the name belongs to an object of another kind), ERROR_PATH_NOT_FOUND,
    // ERROR_INVALID_NAME or ERROR_FILENAME_EXCED_RANGE (bad names), or the error of a file operation. On
    // success the last error is ERROR_ALREADY_EXISTS when CreateOrOpen found the object, else ERROR_SUCCESS.
    static HANDLE Acquire(LPCWSTR name, Disposition disposition, const Request& request);

    // Called by a named object when the last handle of this process to it is closed.
    static void Close(SyncObject& object);
};

} // namespace os::kernel
