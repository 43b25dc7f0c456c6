// LibraryDependencies: the libraries that loading one library would bring into the process besides it, found
// the way the dynamic loader finds them, without loading anything.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/LastError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace os::kernel {

// The loader maps every library named by a needed entry (DT_NEEDED, and the filters DT_FILTER and DT_AUXILIARY)
// of the library and, breadth first, of each library it maps. A name with a '/' is a path. Any other name is
// first matched against the libraries the process has loaded (by the name they were loaded as, or their
// DT_SONAME) and then searched for, in this order: the DT_RPATH of the library that needs it and of the chain of
// libraries that caused that one to load, then the program's own DT_RPATH (all of these only when the needing
// library has no DT_RUNPATH); the folders of LD_LIBRARY_PATH as the process started with it; the needing
// library's DT_RUNPATH; then the system library folders (those listed by /etc/ld.so.conf and the loader's
// defaults), unless the needing library is marked DF_1_NODEFLIB. "$ORIGIN" is the folder of the library whose
// entry it is in. A file found there that is already loaded under another name is not loaded again; a file that
// is not an object of this process's kind is passed by and the search goes on.
//
// Outside the system folders the loader may also take a variant of the name from a hardware-capability
// subfolder ("glibc-hwcaps/<level>/", "tls/", "x86_64/" ...), depending on the processor. Every such variant
// that exists is listed as one the load may map, and the search goes on past a folder that has only variants.
// So the list holds every file the load could map; it may hold a few it would not.
class LibraryDependencies {
public:
    struct Library {
        std::filesystem::path file;     // as the loader would open it
        std::string name;               // the entry that named it
        std::filesystem::path neededBy; // the library whose entry it is
        bool inSystemFolder = false;
    };

    struct Result {
        // ERROR_SUCCESS; ERROR_BAD_EXE_FORMAT when `library` is not an object this process can load (loading it
        // fails by itself, and nothing of it is run); ERROR_INVALID_DATA when `library` or a library found for it
        // does not hold together; ERROR_BAD_PATHNAME when a search path uses "$LIB" or "$PLATFORM", which are not
        // expanded here. Except on ERROR_SUCCESS the list is incomplete.
        DWORD error = ERROR_SUCCESS;
        std::filesystem::path problem; // the file or entry the error is about
        // Every file the load may newly map besides `library`, in the order the loader meets them.
        std::vector<Library> libraries;
        // Entries for which no file is found and nothing loaded matches: the load fails on them.
        std::vector<std::string> missing;
    };

    // `library` is a path, as the loader is given it.
    static Result Resolve(const std::filesystem::path& library);

    // Whether the file lies in (or below) one of the system library folders, symbolic links resolved.
    static bool InSystemFolder(const std::filesystem::path& file);

    LibraryDependencies() = delete;
};

} // namespace os::kernel
