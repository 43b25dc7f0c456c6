// FunctionTracer: logs "==> name" when a traced operation starts and "<== name" when it is left.
#pragma once

#include <cstdint>

namespace diag {

// Created at the top of a traced operation; the entry record carries the line where it was created, the exit
// record line 0. Both are level-2 records of the given module.
class FunctionTracer {
public:
    FunctionTracer(const wchar_t* module, const wchar_t* name, const char* sourceFile, std::uint32_t line);
    ~FunctionTracer();
    FunctionTracer(const FunctionTracer&) = delete;
    FunctionTracer& operator=(const FunctionTracer&) = delete;

private:
    const wchar_t* m_module;
    const wchar_t* m_name;
    const char* m_sourceFile;
};

} // namespace diag

#define PH_TRACE_CONCAT_(a, b) a##b
#define PH_TRACE_NAME_(line) PH_TRACE_CONCAT_(phFunctionTracer_, line)
// Traces the enclosing operation under its qualified name: PH_TRACE(diag::module::PaneHost, L"CPaneShellApp::InitInstance");
#define PH_TRACE(moduleTag, name) ::diag::FunctionTracer PH_TRACE_NAME_(__LINE__)((moduleTag), (name), __FILE__, __LINE__)
