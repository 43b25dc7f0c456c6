/*
 * Owns at most one loaded library. getFunctionPtr frees the library it held before loading the new
 * one, so a pointer from an earlier call must not be used after the next call, after Release or
 * after destruction. A move hands the module over and leaves the source empty.
 */
#include "platform/FunctionLoader.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/Module.h"

#include <utility>

namespace CorvaneUtility {

FunctionLoader::~FunctionLoader()
{
    Release();
}

FunctionLoader::FunctionLoader(FunctionLoader&& other) noexcept : m_module(std::exchange(other.m_module, nullptr)) {}

FunctionLoader& FunctionLoader::operator=(FunctionLoader&& other) noexcept
{
    if (this != &other) {
        Release();
        m_module = std::exchange(other.m_module, nullptr);
    }
    return *this;
}

void FunctionLoader::Release()
{
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
}

FARPROC FunctionLoader::getFunctionPtr(LPCWSTR libraryName, LPCSTR functionName)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::getFunctionPtr");
    // The names are checked before Release, so invalid arguments leave the library already held
    // loaded.
    if (!libraryName || !*libraryName || !functionName || !*functionName)
        return nullptr;
    Release();
    m_module = LoadLibraryExW(libraryName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"load dll fail, file name=" << libraryName;
        return nullptr;
    }
    // The library stays loaded even when the function is not found; it is freed by the next call,
    // by Release or by the destructor.
    return GetProcAddress(m_module, functionName);
}

} // namespace CorvaneUtility
