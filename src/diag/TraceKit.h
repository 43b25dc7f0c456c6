// TraceKit: the debug log library, loaded on first use; without it nothing is logged and the program goes on.
#pragma once

#include "orsa/tracekit.h"

#include <cstdint>
#include <string_view>

namespace diag {

// The process-wide binding to tracekit.so. The library is looked up through the DLL search order the first
// time any record is made (and again after the DLL folder changes, as start-up sets it before its first
// record). Safe to use from any thread.
class TraceKit {
public:
    static TraceKit& Instance();

    // True when the library is loaded and exports every entry point.
    bool Available();

    ORSA_LOG_HANDLE ConstructServer(std::wstring_view folder);
    std::uint32_t SetLogFilePath(ORSA_LOG_HANDLE handle, std::wstring_view folder, std::wstring_view prefix);
    ORSA_LOG_HANDLE DefaultHandle();
    std::uint32_t LogLevel(ORSA_LOG_HANDLE handle, std::u16string_view module);
    void Flush(ORSA_LOG_HANDLE handle, std::u16string_view module, std::uint32_t level,
               std::u16string_view sourceFile, std::uint32_t line, std::u16string_view text);
    void Destroy(ORSA_LOG_HANDLE handle);

    struct Entry; // the library's entry points

private:
    TraceKit() = default;
    const Entry* Load();
};

} // namespace diag
