// SysConfigManager: the platform's protected system configuration file, loaded once and asked for single values
// by section and name.
#pragma once

#include "platform/OrsaStatus.h"

#include <cstddef>
#include <memory>
#include <string>

class TiXmlDocument;

// The file "system_config.cfg" of a folder is one block protected with data protection's default pass phrase;
// inside is UTF-8 XML whose root element is "SysConfigManager", each value the text of an element two levels
// below it: "SysConfigManager" / section / name. An object is used by one thread at a time.
class SysConfigManager {
public:
    static constexpr const char* kFileName = "system_config.cfg";
    // Files larger than this are refused: the configuration is a few values, and the whole file is held in
    // memory several times over while it is read.
    static constexpr std::size_t kMaxFileSize = 16u << 20;
    // Deeper documents are refused while they are read; the lookups go three levels down.
    static constexpr std::size_t kMaxDepth = 512;

    // Nothing is read yet.
    explicit SysConfigManager(std::wstring wstrFolder);
    ~SysConfigManager();
    SysConfigManager(const SysConfigManager&) = delete;
    SysConfigManager& operator=(const SysConfigManager&) = delete;

    // Reads, deciphers and parses the file; the result is also kept as the loaded flag. A failed load leaves
    // no values behind, whatever an earlier load found.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }

    // The text of the first element "/SysConfigManager/<section>/<name>" in document order (empty for an
    // element without text): ORSA_SUCCESS. 0xE0FF0001 for an empty name, when nothing was loaded, or when no
    // such element exists; `wstrValue` is then left as it was.
    [[nodiscard]] ORSA_STATUS GetSysConfig(const std::wstring& wstrSection, const std::wstring& wstrName,
                                           std::wstring& wstrValue) const;

    // Parses deciphered file content as Load does, logging the same way (for Load and for callers that already
    // hold the text). The text must be UTF-8 XML (see CXmlReader); `pstrProblem`, when given, receives what
    // was wrong with a text that does not parse, with its row and column.
    static bool ParseText(const std::string& strText, TiXmlDocument& document, std::string* pstrProblem = nullptr);

private:
    bool m_bLoaded = false;
    std::wstring m_wstrFolder;
    std::unique_ptr<TiXmlDocument> m_pDocument;
};
