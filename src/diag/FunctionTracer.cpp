/*
 * Writes the entry record on construction and the exit record on destruction, each only when the
 * module's trace level is enabled at that moment, so one can appear without the other.
 */
#include "diag/FunctionTracer.h"

#include "diag/LogRecord.h"

namespace diag {

FunctionTracer::FunctionTracer(const wchar_t* module, const wchar_t* name, const char* sourceFile,
                               std::uint32_t line)
    : m_module(module), m_name(name), m_sourceFile(sourceFile)
{
    if (LogRecord::Enabled(m_module, kTrace))
        LogRecord(m_module, kTrace, m_sourceFile, line) << L"==> " << m_name;
}

FunctionTracer::~FunctionTracer()
{
    if (LogRecord::Enabled(m_module, kTrace))
        LogRecord(m_module, kTrace, m_sourceFile, 0) << L"<== " << m_name;
}

} // namespace diag
