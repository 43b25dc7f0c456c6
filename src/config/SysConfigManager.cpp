/*
 * Loads the protected system configuration and answers single lookups from it. Load builds the
 * path from the folder and kFileName, reads the whole file through ReadFile, deciphers it with
 * OrsaDataCrypto's default pass phrase, and hands the plain text to ParseText, which parses
 * through CXmlReader within kMaxDepth and requires a root element. The parsed document and the
 * loaded flag are the state GetSysConfig reads. GetSysConfig turns the section and name into the
 * path /SysConfigManager/section/name, selects with XPathExpression and returns the first
 * element's text, so a lookup can only succeed after a successful Load.
 */
#include "config/SysConfigManager.h"

#include "config/OrsaDataCrypto.h"
#include "config/XmlReader.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"
#include "os/kernel/Text.h"
#include "xpath/XPathExpression.h"

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kModule = diag::module::ConfigRepository;

void ParseFailed(const std::string& description, int row, int column)
{
    PH_LOG(kModule, diag::kWarning) << L"system_config.cfg parse failed.";
    PH_LOG(kModule, diag::kWarning) << L"description: " << description;
    PH_LOG(kModule, diag::kWarning) << L"detailed: row = " << row << L", col = " << column;
}

// The whole file, or nothing when it cannot be read, is no regular file or is too large.
bool ReadFile(const fs::path& path, std::string& content)
{
    // ERROR_INVALID_DATA is the one code reported as the size limit being passed; every code other
    // than ERROR_SUCCESS makes the read fail.
    const DWORD error = os::kernel::ReadRegularFile(path.string(), SysConfigManager::kMaxFileSize, content);
    if (error == ERROR_INVALID_DATA) {
        PH_LOG(kModule, diag::kWarning) << L"system_config.cfg is too large"
                                        << diag::Pair(L"limit", SysConfigManager::kMaxFileSize);
    }
    return error == ERROR_SUCCESS;
}

} // namespace

SysConfigManager::SysConfigManager(std::wstring wstrFolder) : m_wstrFolder(std::move(wstrFolder)) {}

SysConfigManager::~SysConfigManager() = default;

bool SysConfigManager::ParseText(const std::string& strText, TiXmlDocument& document, std::string* pstrProblem)
{
    XmlReadProblem problem;
    // The reader clears the document first and again on failure, so a failed parse leaves nothing
    // of an earlier one; the problem text reads like "<description> (row 3, column 7)".
    if (!CXmlReader::Read(strText, kMaxDepth, document, problem)) {
        ParseFailed(problem.description, problem.row, problem.column);
        if (pstrProblem) {
            *pstrProblem = problem.description + " (row " + std::to_string(problem.row) + ", column " +
                           std::to_string(problem.column) + ")";
        }
        return false;
    }
    // A text of comments and declarations only reads without error but has no root; it is refused
    // here and cleared so those nodes do not linger.
    if (!document.RootElement()) {
        PH_LOG(kModule, diag::kWarning) << L"system_config.cfg parse failed. There's no root element";
        if (pstrProblem)
            *pstrProblem = "the document has no root element";
        document.Clear();
        return false;
    }
    return true;
}

bool SysConfigManager::Load()
{
    PH_TRACE(kModule, L"SysConfigManager::Load");
    // The flag drops and the document is emptied before any step that can fail, so every early
    // return below leaves GetSysConfig finding nothing.
    m_bLoaded = false;
    // The document is created on the first Load and reused by later ones.
    if (!m_pDocument)
        m_pDocument = std::make_unique<TiXmlDocument>();
    m_pDocument->Clear();

    std::wstring path = m_wstrFolder;
    // An empty folder gives the bare file name, resolved against the current directory; folder
    // C:/cfg gives C:/cfg/system_config.cfg.
    if (!path.empty())
        path += L"/";
    path += os::kernel::Utf8ToWide(kFileName);
    PH_LOG(kModule, diag::kTrace) << diag::Pair(L"path", path);
    const fs::path file(os::kernel::WideToUtf8(path));
    std::error_code ec;
    // A missing file, or a path that is no regular file, fails quietly here; the error_code
    // overload keeps the check from throwing.
    if (!fs::is_regular_file(file, ec))
        return false;

    std::string content;
    if (!ReadFile(file, content))
        return false;
    CorvaneUtility::Configuration::OrsaDataCrypto::Buffer plain;
    DWORD plainLength = 0;
    // The cast of the size to DWORD stays in range because ReadFile refuses anything over
    // kMaxFileSize.
    if (!CorvaneUtility::Configuration::OrsaDataCrypto::Decrypt(nullptr, reinterpret_cast<const BYTE*>(content.data()),
                                                               static_cast<DWORD>(content.size()), plain,
                                                               plainLength))
        return false;
    std::string text;
    // Zero deciphered bytes leave the text empty without touching the buffer; ParseText then
    // refuses it as an empty document.
    if (plainLength > 0)
        text.assign(reinterpret_cast<const char*>(plain.get()), plainLength);
    m_bLoaded = ParseText(text, *m_pDocument);
    return m_bLoaded;
}

ORSA_STATUS SysConfigManager::GetSysConfig(const std::wstring& wstrSection, const std::wstring& wstrName,
                                           std::wstring& wstrValue) const
{
    PH_TRACE(kModule, L"SysConfigManager::GetSysConfig");
    // An empty name fails before anything is logged or selected.
    if (wstrName.empty())
        return ORSA_E_FAIL;

    const std::string section = os::kernel::WideToUtf8(wstrSection);
    const std::string name = os::kernel::WideToUtf8(wstrName);
    // Section and name are placed into the path as given: section Network and name Port give
    // /SysConfigManager/Network/Port.
    std::string xpath = "/SysConfigManager/" + section + "/" + name;

    std::vector<const TiXmlElement*> elements;
    if (m_bLoaded && m_pDocument) {
        std::vector<const TiXmlNode*> nodes;
        XPathError error;
        // A path the evaluator refuses is only logged; whatever nodes it returned are still
        // scanned below.
        if (!XPathExpression::Select(*m_pDocument, xpath, nodes, error)) {
            PH_LOG(kModule, diag::kWarning) << L"the lookup path is not one the evaluator takes: " << error.message
                                            << diag::Pair(L"position", error.position);
        }
        // Only element nodes count; any other node the path matches is skipped.
        for (const TiXmlNode* node : nodes) {
            if (const TiXmlElement* element = node->ToElement())
                elements.push_back(element);
        }
    }
    if (elements.empty()) {
        PH_LOG(kModule, diag::kError) << L"GetSysConfig failed, id=" << wstrSection << L", xpath=[" << xpath << L"]"
                                      << L"\n";
        return ORSA_E_FAIL;
    }
    // Of several matches the first selected wins; GetText gives null for an element without a text
    // child, which becomes an empty value.
    const char* text = elements.front()->GetText();
    wstrValue = os::kernel::Utf8ToWide(text ? text : "");
    return ORSA_SUCCESS;
}
