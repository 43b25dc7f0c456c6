// NetTestFixture: a fresh host root, the debug log captured into a folder of the test's own, a temporary
// folder of the test's own (TMPDIR), and the current user's Internet settings written to the registry.
#pragma once

#include "support/HostRootFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nettest {

class NetTestFixture : public testsupport::HostRootFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a value of HKCU's Internet Settings.
    void SetText(const wchar_t* name, const std::wstring& value);
    void SetDword(const wchar_t* name, unsigned value);
    // Writes a PAC file below the test's folder and answers its path.
    std::filesystem::path WritePac(const std::string& relativePath, const std::string& script);
    // True when some log record contains `part`; the log is read afresh.
    bool Logged(const std::string& part) const { return m_log->Contains(part); }
    // The number of entries in the temporary folder.
    std::size_t TempEntries() const;

    testsupport::TempDir m_files;

private:
    testsupport::TempDir m_logFolder;
    testsupport::TempDir m_temp;
    std::unique_ptr<testsupport::LogCapture> m_log;
    std::string m_oldTmp;
};

} // namespace nettest
