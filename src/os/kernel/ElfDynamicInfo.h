// ElfDynamicInfo: what the dynamic loader reads from a shared object's dynamic section to find the libraries it
// needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace os::kernel {

// Read from the file alone (nothing is mapped or run). Only objects this process could load are read: ELF of
// the program's own class, byte order and machine.
struct ElfDynamicInfo {
    enum class Verdict {
        Read,         // an object of this process's kind, read whole (an object without dynamic section has no
                      // entries)
        NotLoadable,  // not an ELF object of this process's class, byte order or machine: the loader passes it by
        Malformed,    // looks like one, but its headers or dynamic section do not hold together
    };

    std::string soname;                 // DT_SONAME, empty when none
    std::vector<std::string> needed;    // DT_NEEDED, in order
    std::vector<std::string> filters;   // DT_FILTER and DT_AUXILIARY: libraries the loader also maps at load time
    std::optional<std::string> rpath;   // DT_RPATH
    std::optional<std::string> runpath; // DT_RUNPATH
    bool noDefaultLibraries = false;    // DF_1_NODEFLIB: the cache and the default folders are not searched

    static Verdict Read(const std::filesystem::path& file, ElfDynamicInfo& info);
};

} // namespace os::kernel
