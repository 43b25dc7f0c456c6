// ServiceLog: the service's records in the platform's debug log (tracekit), in files of their own.
#pragma once

#include <cstdint>
#include <string>

namespace orsa {

// Records go to "<installed folder>/debug/OrsaService_<date>.log" under the module tag "orsa"; without an
// installation they are dropped. Call Open once before the first record.
class ServiceLog {
public:
    static void Open();
    static void Close();
    static void Write(std::uint32_t level, const char* sourceFile, std::uint32_t line, const std::wstring& text);
};

} // namespace orsa

#define ORSA_SVC_LOG(level, text) ::orsa::ServiceLog::Write((level), __FILE__, __LINE__, (text))
