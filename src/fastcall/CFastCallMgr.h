// CFastCallMgr: loads fast-call plug-in libraries by path, once per process, and calls their entry points.
#pragma once

#include "orsa/fastcall.h"
#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <cstddef>
#include <string>

// The record kept per loaded library; callers receive copies.
struct STRUCT_FASTCALL_INTERFACE {
    HMODULE hModule = nullptr;
    INTERFACE_FASTCALL_VERSIONING fpVersioning = nullptr;
    INTERFACE_FASTCALL_INITIALIZE fpInitialize = nullptr;
    INTERFACE_FASTCALL_UNINITIALIZE fpUninitialize = nullptr;
    INTERFACE_FASTCALL_CALLFUNC fpCallFunc = nullptr;
};

// Process-wide: one cache for all UI threads, from the library's path (after the placeholder is expanded;
// compared exactly, so paths that differ in letter case are different entries) to its record. An entry exists
// only for a library that passed the signer check (it and every library its load would bring in from outside the
// system's library folders), loaded, passed the version check, exports all four entry
// points and initialised; entries are only removed all together, by UnloadAndFlushCache.
//
// One non-recursive lock guards the cache for the whole of a look-up, loading and initialising included, so
// concurrent first look-ups load and initialise a library exactly once. Calls into a library's CallFunc are
// made without the lock, on the caller's thread, so a library must tolerate concurrent calls.
class CFastCallMgr {
public:
    static constexpr std::uint32_t kHighestVersion = ORSA_FASTCALL_HIGHEST_VERSION;
    static constexpr ORSA_STATUS kTrustCheckFailed = 0xE0FF0015u;
    static constexpr ORSA_STATUS kInterfaceMissing = 0xE0FF0010u; // also: the version query failed
    static constexpr ORSA_STATUS kVersionTooNew = 0xE0FF000Du;
    static constexpr ORSA_STATUS kInitializeFailed = 0xE0FF0005u;

    // The record of the library at `wstrLibPath`, loading it on first use. Every "%CVCOMMON_BASE_FOLDER%" in the
    // path is replaced by the platform's common base folder. A failure leaves the cache as it was, so the next
    // look-up of the path tries again; the status says which step failed (a load failure is 0xE0F00000 plus the
    // low 16 bits of the loader's Windows error).
    [[nodiscard]] static ORSA_STATUS LookUpInterfaceByLibraryPath(const std::wstring& wstrLibPath,
                                                                  STRUCT_FASTCALL_INTERFACE& stInterface);

    // Calls the entry point a record's field holds; each returns the entry point's status, or 0xE0FF0007 when
    // the field pointer or the entry point is null.
    static ORSA_STATUS FastCall_Initialize(const INTERFACE_FASTCALL_INITIALIZE* pfpInitialize);
    // Passes pointers to copies of both handles, so the library cannot change the caller's handles.
    static ORSA_STATUS FastCall_CallFunc(const INTERFACE_FASTCALL_CALLFUNC* pfpCallFunc, ORSA_JSON_HANDLE hInput,
                                         ORSA_JSON_HANDLE hOutput);
    static ORSA_STATUS FastCall_Uninitialize(const INTERFACE_FASTCALL_UNINITIALIZE* pfpUninitialize);

    // Uninitialises and unloads every cached library, in path order, and empties the cache. Meant for the end of
    // the process, after every thread that calls libraries has ended.
    static void UnloadAndFlushCache();

    // How many libraries the cache holds.
    static std::size_t CachedLibraryCount();

    CFastCallMgr() = delete;
};
