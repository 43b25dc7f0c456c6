// ConfigXmlVisitor: CConfigXmlVisitorExport, which turns a walk over a configuration key tree into the XML
// interchange document, and the reader that walks such a document back into a visitor.
#pragma once

#include "config/IConfigVisitorInterface.h"

#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

// The document: a root "ProductAdapterConfigurationManager" (attribute "version", 1.6 as "%f"); every key an
// element "Key" with "attribute" 1 and "name"; every value an element "Key" with "attribute" 2, "name", "type"
// (0 to 5), "size" (bytes) and one child "Value" holding the data as upper-case hexadecimal pairs. Subkeys and
// values are child elements of their key, so the nesting of the elements is the key tree.
class CConfigXmlVisitorExport : public IConfigVisitorInterface {
public:
    CConfigXmlVisitorExport();
    ~CConfigXmlVisitorExport() override;
    CConfigXmlVisitorExport(const CConfigXmlVisitorExport&) = delete;
    CConfigXmlVisitorExport& operator=(const CConfigXmlVisitorExport&) = delete;

    // Creates the document and its root element; must succeed before anything is visited.
    ORSA_STATUS Initialize();

    // A key at depth d is appended under the element of the last key visited at depth d - 1 (the root for d = 0)
    // and becomes the element that values go into.
    ORSA_STATUS VisitSubKey(const std::wstring& wstrName, int nDepth) override;
    ORSA_STATUS VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType, const BYTE* pbData,
                           DWORD cbData) override;

    // The document printed as UTF-8 text, four blanks of indentation per level.
    ORSA_STATUS ToUtf8(std::string& strXml) const;

private:
    std::unique_ptr<TiXmlDocument> m_pDocument;
    // The element of the root, then of the last key visited at each depth.
    std::vector<TiXmlElement*> m_vecPath;
};

// Reads an interchange document and reports its key tree to `visitor`, the top key "Software\\Norvale\\Corvane"
// at depth 0. 0xE0E00502 for a document of another version, 0xE0E00503 for one that does not parse, nests
// deeper than a key tree can, or whose content is invalid; a visitor's failure ends the walk with its status.
// `bWithContext`: the document must have the context form (one key element below the top key, standing for
// the key the tree belongs to); one without it is refused before anything is visited.
ORSA_STATUS utilCfgReadXml(const char* pszXml, bool bWithContext, IConfigVisitorInterface& visitor);
