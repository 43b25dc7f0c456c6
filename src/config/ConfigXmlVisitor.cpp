/*
 * Converts between a visited key tree and its XML interchange form. CConfigXmlVisitorExport builds
 * a TinyXML document: a root element carrying the format version, one "Key" element per key with
 * attribute 1, and for each value a "Key" element with attribute 2. A value element also carries
 * its name, type and size, and a "Value" child holding the data as upper-case hex. m_vecPath holds
 * the chain from the root to the key visited last, so Initialize must run before any visit.
 * utilCfgReadXml checks the parsed root, version and top key, then ReadKey replays each key and
 * value into a visitor at the depths the export assigned.
 */
#include "config/ConfigXmlVisitor.h"

#include "config/XmlReader.h"
#include "diag/LogRecord.h"
#include "os/kernel/Text.h"

#include <tinyxml.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

constexpr const char* kRootElement = "ProductAdapterConfigurationManager";
constexpr const char* kKeyElement = "Key";
constexpr const char* kValueElement = "Value";
constexpr const wchar_t* kCorvaneRootKey = L"Software\\Norvale\\Corvane";
constexpr double kVersion = 1.6;
// These are the values of the "attribute" attribute that tell a key element from a value element.
// Both kinds use the element name "Key".
constexpr int kKeyNode = 1;
constexpr int kValueNode = 2;
// The root element, one element per key level, and a value's element with its "Value" below the deepest key.
constexpr std::size_t kMaxDocumentDepth = kMaxKeyLevels + 3;

#define CFG_LOG(level) PH_LOG(diag::module::Configuration, (level))

// Every failure while building the document, including a visit at an impossible depth, is reported
// as out of memory.
ORSA_STATUS ElementMissing()
{
    CFG_LOG(diag::kError) << L"pXmlElement nullity checking fail, it may caused by resource exhausted or incorrect usage.";
    return ORSA_E_OUT_OF_MEMORY;
}

std::string Encode(const BYTE* data, DWORD size)
{
    // Each byte becomes two upper-case hex digits, high half first: bytes 0x0A 0xFF give "0AFF".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(size) * 2);
    for (DWORD i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

using PairTable = std::map<std::string, BYTE>;

// The 256 upper-case pairs "00" to "FF" and their bytes, built by the first caller under a lock and never
// changed afterwards, so later readers take no lock.
const PairTable* StrToBinMap()
{
    static std::atomic<const PairTable*> built{nullptr};
    static std::mutex lock;
    static std::unique_ptr<PairTable> g_shpStrToBinMap;
    if (const PairTable* ready = built.load(std::memory_order_acquire))
        return ready;
    std::lock_guard<std::mutex> guard(lock);
    if (!g_shpStrToBinMap) {
        try {
            auto table = std::make_unique<PairTable>();
            // The table is built from Encode itself, so decoding accepts exactly what encoding
            // writes. Lower-case digits such as "ff" find no entry, and the document is refused.
            for (unsigned value = 0; value < 256; ++value) {
                const auto byte = static_cast<BYTE>(value);
                table->emplace(Encode(&byte, 1), byte);
            }
            g_shpStrToBinMap = std::move(table);
        } catch (const std::bad_alloc&) {
            CFG_LOG(diag::kSevere) << L"g_shpStrToBinMap nullity checking fail, it may caused by resource exhausted.";
            return nullptr;
        }
    }
    built.store(g_shpStrToBinMap.get(), std::memory_order_release);
    return g_shpStrToBinMap.get();
}

ORSA_STATUS Decode(const std::string& strEncoded, DWORD cbData, std::vector<BYTE>& data)
{
    // The text must hold exactly two digits per byte, so a size of 3 needs 6 characters. The
    // product is taken in 64 bits so a size near the DWORD limit cannot wrap.
    if (strEncoded.size() != static_cast<std::uint64_t>(cbData) * 2) {
        CFG_LOG(diag::kError) << L"buffer size does match with encoded string length, cbData*2="
                              << static_cast<std::uint64_t>(cbData) * 2 << L", nEncoded=" << strEncoded.size();
        return ORSA_E_XML_INVALID;
    }
    const PairTable* table = StrToBinMap();
    if (!table)
        return ORSA_E_OUT_OF_MEMORY;
    data.assign(cbData, 0);
    for (DWORD i = 0; i < cbData; ++i) {
        // Each two-character slice is looked up whole, and anything outside the 256 pairs fails
        // the value.
        auto found = table->find(strEncoded.substr(static_cast<size_t>(i) * 2, 2));
        if (found == table->end()) {
            CFG_LOG(diag::kError) << L"unexpected value format, strEncoded=" << strEncoded;
            return ORSA_E_XML_INVALID;
        }
        data[i] = found->second;
    }
    return ORSA_SUCCESS;
}

ORSA_STATUS InvalidKeyNode()
{
    CFG_LOG(diag::kError) << L"invalid xml key node attribute";
    return ORSA_E_XML_INVALID;
}

int NodeAttribute(const TiXmlElement& element)
{
    int attribute = 0;
    // A missing or non-numeric attribute reads as 0. That is neither a key nor a value, so ReadKey
    // refuses it.
    if (element.QueryIntAttribute("attribute", &attribute) != TIXML_SUCCESS)
        return 0;
    return attribute;
}

// The text of a value's "Value" element: empty when the element has no content (a value of size 0).
ORSA_STATUS ValueText(const TiXmlElement& value, std::string& text)
{
    const TiXmlElement* valueNode = value.FirstChildElement(kValueElement);
    if (!valueNode) {
        CFG_LOG(diag::kError) << L"invalid xml value node";
        return ORSA_E_XML_INVALID;
    }
    const TiXmlNode* content = valueNode->FirstChild();
    if (!content) {
        text.clear();
        return ORSA_SUCCESS;
    }
    const TiXmlText* textNode = content->ToText();
    // Exactly one text child is accepted. Comments, elements or several text nodes inside "Value"
    // are refused.
    if (!textNode || content->NextSibling()) {
        CFG_LOG(diag::kError) << L"invalid xml text node";
        return ORSA_E_XML_INVALID;
    }
    text = textNode->ValueStr();
    return ORSA_SUCCESS;
}

ORSA_STATUS ReadValue(const TiXmlElement& value, IConfigVisitorInterface& visitor)
{
    const char* name = value.Attribute("name");
    int type = 0;
    int size = 0;
    // Name, type and size are all required, and a negative size is refused before it is cast to
    // DWORD.
    if (!name || value.QueryIntAttribute("type", &type) != TIXML_SUCCESS ||
        value.QueryIntAttribute("size", &size) != TIXML_SUCCESS || size < 0)
        return InvalidKeyNode();
    std::string text;
    if (ORSA_STATUS status = ValueText(value, text); ORSA_FAILED(status))
        return status;
    std::vector<BYTE> data;
    if (ORSA_STATUS status = Decode(text, static_cast<DWORD>(size), data); ORSA_FAILED(status))
        return status;
    // A value of size 0 still needs a data pointer for the registry to accept it.
    static const BYTE kNoData = 0;
    // Names go from UTF-8 back to wide text, the reverse of the export. The type is passed on as
    // read, and its meaning is left to the visitor.
    ORSA_STATUS status = visitor.VisitValue(os::kernel::Utf8ToWide(name), static_cast<std::uint32_t>(type),
                                            data.empty() ? &kNoData : data.data(), static_cast<DWORD>(size));
    if (ORSA_FAILED(status))
        CFG_LOG(diag::kError) << L"set value fail, nRet=" << status;
    return status;
}

// Visits the key, then its values, then its subkeys. Values come first whatever their place among the child
// elements, so that each is reported while its own key is the one last visited.
ORSA_STATUS ReadKey(const TiXmlElement& key, int depth, IConfigVisitorInterface& visitor)
{
    const char* name = key.Attribute("name");
    if (!name)
        return InvalidKeyNode();
    ORSA_STATUS status = visitor.VisitSubKey(os::kernel::Utf8ToWide(name), depth);
    if (ORSA_FAILED(status)) {
        CFG_LOG(diag::kError) << L"open key fail, nRet=" << status;
        return status;
    }
    // Both passes look only at child elements named "Key", and other elements are skipped.
    for (const TiXmlElement* child = key.FirstChildElement(kKeyElement); child;
         child = child->NextSiblingElement(kKeyElement)) {
        int attribute = NodeAttribute(*child);
        // Subkeys are skipped in this pass and read in the second.
        if (attribute == kKeyNode)
            continue;
        if (attribute != kValueNode) {
            CFG_LOG(diag::kError) << L"xml node attribute, iNodeAttribute=" << attribute;
            return InvalidKeyNode();
        }
        if (status = ReadValue(*child, visitor); ORSA_FAILED(status))
            return status;
    }
    for (const TiXmlElement* child = key.FirstChildElement(kKeyElement); child;
         child = child->NextSiblingElement(kKeyElement)) {
        if (NodeAttribute(*child) != kKeyNode)
            continue;
        // Subkeys go one level deeper. The recursion stays bounded because the reader already
        // refused documents nested deeper than kMaxDocumentDepth.
        if (status = ReadKey(*child, depth + 1, visitor); ORSA_FAILED(status))
            return status;
    }
    return ORSA_SUCCESS;
}

// A document exported with the context holds exactly one element below its top key: the key element named
// "<context key>\\<subkey>\\", which stands for the open key. Registry key names hold no backslash, so no
// other key can be taken for it; a document of another shape would have its first-level keys taken for the open
// key and their values merged into it.
bool HasContextKey(const TiXmlElement& top)
{
    // Any child element counts here, so a second element of any name makes the shape invalid.
    const TiXmlElement* only = top.FirstChildElement();
    if (!only || only->NextSiblingElement() || only->ValueStr() != kKeyElement || NodeAttribute(*only) != kKeyNode)
        return false;
    const char* name = only->Attribute("name");
    // The name is checked to be non-empty before its last character is read.
    return name && *name && name[std::strlen(name) - 1] == '\\';
}

} // namespace

CConfigXmlVisitorExport::CConfigXmlVisitorExport() = default;
CConfigXmlVisitorExport::~CConfigXmlVisitorExport() = default;

ORSA_STATUS CConfigXmlVisitorExport::Initialize()
{
    // Calling Initialize again discards the previous document and its path.
    m_vecPath.clear();
    m_pDocument.reset(new (std::nothrow) TiXmlDocument());
    if (!m_pDocument)
        return ElementMissing();
    // LinkEndChild hands each node to its parent, which then owns it.
    auto* declaration = new (std::nothrow) TiXmlDeclaration("1.0", "UTF-8", "");
    if (!declaration || !m_pDocument->LinkEndChild(declaration))
        return ElementMissing();
    auto* root = new (std::nothrow) TiXmlElement(kRootElement);
    if (!root)
        return ElementMissing();
    char version[32];
    // "%f" writes six decimals, "1.600000", which the reader parses back to the same double and
    // compares exactly.
    std::snprintf(version, sizeof version, "%f", kVersion);
    root->SetAttribute("version", version);
    if (!m_pDocument->LinkEndChild(root))
        return ElementMissing();
    // The root is m_vecPath[0], the parent of keys visited at depth 0.
    m_vecPath.push_back(root);
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigXmlVisitorExport::VisitSubKey(const std::wstring& wstrName, int nDepth)
{
    // Climb back to the key's parent: the root for depth 0, else the last key visited one level up.
    if (nDepth < 0 || static_cast<size_t>(nDepth) >= m_vecPath.size())
        return ElementMissing();
    // Depth d needs an element at m_vecPath[d]. Example: after keys at depths 0 and 1 the path
    // holds three elements, and a visit at depth 1 cuts it to two, placing the new key under the
    // depth-0 key.
    m_vecPath.resize(static_cast<size_t>(nDepth) + 1);
    auto* key = new (std::nothrow) TiXmlElement(kKeyElement);
    if (!key)
        return ElementMissing();
    key->SetAttribute("attribute", kKeyNode);
    key->SetAttribute("name", os::kernel::WideToUtf8(wstrName));
    if (!m_vecPath.back()->LinkEndChild(key))
        return ElementMissing();
    m_vecPath.push_back(key);
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigXmlVisitorExport::VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType,
                                                const BYTE* pbData, DWORD cbData)
{
    // A path of one element is the root alone, so a value needs a key visited first. A null
    // pointer is accepted only with size 0.
    if (m_vecPath.size() < 2 || (!pbData && cbData != 0))
        return ElementMissing();
    auto* value = new (std::nothrow) TiXmlElement(kKeyElement);
    if (!value)
        return ElementMissing();
    value->SetAttribute("attribute", kValueNode);
    value->SetAttribute("name", os::kernel::WideToUtf8(wstrName));
    value->SetAttribute("type", static_cast<int>(uiValueType));
    value->SetAttribute("size", static_cast<int>(cbData));
    if (!m_vecPath.back()->LinkEndChild(value))
        return ElementMissing();
    auto* data = new (std::nothrow) TiXmlElement(kValueElement);
    if (!data || !value->LinkEndChild(data))
        return ElementMissing();
    // A value of size 0 keeps an empty "Value" element, which ValueText reads back as empty text.
    if (cbData == 0)
        return ORSA_SUCCESS;
    auto* text = new (std::nothrow) TiXmlText(Encode(pbData, cbData));
    if (!text || !data->LinkEndChild(text)) {
        CFG_LOG(diag::kError) << L"pXmlText nullity checking fail, it may caused by resource exhausted or incorrect usage.";
        return ORSA_E_OUT_OF_MEMORY;
    }
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigXmlVisitorExport::ToUtf8(std::string& strXml) const
{
    // Before Initialize there is no document to print.
    if (!m_pDocument)
        return ORSA_E_INVALID_ARG;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    if (!m_pDocument->Accept(&printer))
        return ORSA_E_FAIL;
    strXml = printer.Str();
    return ORSA_SUCCESS;
}

ORSA_STATUS utilCfgReadXml(const char* pszXml, bool bWithContext, IConfigVisitorInterface& visitor)
{
    // The walk below recurses once per level: a document deeper than any registry tree could be is refused
    // while it is read.
    TiXmlDocument document;
    XmlReadProblem problem;
    // A null pointer is parsed as empty text, so it fails as a parse error.
    if (!CXmlReader::Read(pszXml ? pszXml : "", kMaxDocumentDepth, document, problem)) {
        if (problem.tooDeep) {
            CFG_LOG(diag::kError) << L"parse xml fail, desc=the document nests deeper than the registry allows"
                                  << diag::Pair(L"nMaxDepth", kMaxDocumentDepth) << diag::Pair(L"row", problem.row)
                                  << diag::Pair(L"col", problem.column);
        } else {
            CFG_LOG(diag::kError) << L"parse xml fail, desc=" << problem.description << diag::Pair(L"row", problem.row)
                                  << diag::Pair(L"col", problem.column);
        }
        return ORSA_E_XML_INVALID;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != kRootElement) {
        CFG_LOG(diag::kError) << L"invalid xml node name=" << (root ? root->Value() : nullptr);
        return ORSA_E_XML_INVALID;
    }
    double version = 0;
    (void)root->QueryDoubleAttribute("version", &version); // a missing or unreadable version stays 0
    // The version must match exactly, so no older or newer format is accepted.
    if (version != kVersion) {
        CFG_LOG(diag::kError) << L"invalid xml version=" << version;
        return ORSA_E_XML_VERSION;
    }
    // Only the first "Key" element under the root is read, and any later ones are ignored.
    const TiXmlElement* top = root->FirstChildElement(kKeyElement);
    const char* name = top ? top->Attribute("name") : nullptr;
    if (!name)
        return InvalidKeyNode();
    // The name is converted from UTF-8 and compared as wide text against the fixed root key path.
    if (os::kernel::Utf8ToWide(name) != kCorvaneRootKey) {
        CFG_LOG(diag::kError) << L"wstrRootKey does not match REG_CORVANE_ROOT_KEY, pszNodeName=" << name;
        return ORSA_E_XML_INVALID;
    }
    if (int attribute = NodeAttribute(*top); attribute != kKeyNode) {
        CFG_LOG(diag::kError) << L"xml node attribute, iNodeAttribute=" << attribute;
        return InvalidKeyNode();
    }
    if (bWithContext && !HasContextKey(*top)) {
        CFG_LOG(diag::kError) << L"invalid xml key node attribute, the document has no context key";
        return ORSA_E_XML_INVALID;
    }
    // The top key goes to the visitor at depth 0 and each level below it one deeper, the same
    // depths the export used.
    return ReadKey(*top, 0, visitor);
}
