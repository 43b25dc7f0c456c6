// FunctionLoader: looks up a function of a library by name, holding the library until it is replaced or released.
#pragma once

#include "os/Win32Types.h"

namespace CorvaneUtility {

// Holds at most one library: each getFunctionPtr call loads its library anew, replacing (and freeing) the one
// the holder loaded before; the destructor frees the last one. Move-only.
class FunctionLoader {
public:
    FunctionLoader() = default;
    ~FunctionLoader();
    FunctionLoader(FunctionLoader&& other) noexcept;
    FunctionLoader& operator=(FunctionLoader&& other) noexcept;
    FunctionLoader(const FunctionLoader&) = delete;
    FunctionLoader& operator=(const FunctionLoader&) = delete;

    // The function's address, or null when a name is null or empty, the library cannot be loaded (logged as
    // "load dll fail, file name=" with the name) or it has no such function. The library is loaded with
    // LoadLibraryExW and the altered-search-path flag.
    FARPROC getFunctionPtr(LPCWSTR libraryName, LPCSTR functionName);
    void Release();

private:
    HMODULE m_module = nullptr;
};

} // namespace CorvaneUtility
