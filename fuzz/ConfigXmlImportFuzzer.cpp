// libFuzzer harness for the configuration interchange reader: nesting scan, parsing, the document checks and
// the walk, on arbitrary text. What the reader accepts is printed again by the export visitor and must read
// back to the same keys and values.
#include "config/ConfigXmlVisitor.h"
#include "config/IConfigVisitorInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Visit {
    std::wstring name;
    int depth = -1; // -1 for a value
    std::uint32_t type = 0;
    std::vector<BYTE> data;
    bool operator==(const Visit&) const = default;
};

// Records the walk and checks what every visitor may rely on.
class RecordingVisitor : public IConfigVisitorInterface {
public:
    ORSA_STATUS VisitSubKey(const std::wstring& wstrName, int nDepth) override
    {
        // A key is at most one level below the last one, and never deeper than a key tree can be.
        if (nDepth < 0 || nDepth > m_depth + 1 || static_cast<std::size_t>(nDepth) > kMaxKeyLevels + 1)
            std::abort();
        m_depth = nDepth;
        visits.push_back({wstrName, nDepth, 0, {}});
        return ORSA_SUCCESS;
    }
    ORSA_STATUS VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType, const BYTE* pbData,
                           DWORD cbData) override
    {
        if (m_depth < 0 || !pbData)
            std::abort();
        visits.push_back({wstrName, -1, uiValueType, std::vector<BYTE>(pbData, pbData + cbData)});
        return ORSA_SUCCESS;
    }

    std::vector<Visit> visits;

private:
    int m_depth = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool withContext = size > 0 && (data[size - 1] & 1) != 0;
    RecordingVisitor first;
    if (ORSA_FAILED(utilCfgReadXml(text.c_str(), withContext, first)))
        return 0;

    CConfigXmlVisitorExport exporter;
    if (ORSA_FAILED(exporter.Initialize()))
        std::abort();
    for (const Visit& visit : first.visits) {
        ORSA_STATUS status = visit.depth >= 0
                                 ? exporter.VisitSubKey(visit.name, visit.depth)
                                 : exporter.VisitValue(visit.name, visit.type, visit.data.data(),
                                                       static_cast<DWORD>(visit.data.size()));
        if (ORSA_FAILED(status))
            std::abort();
    }
    std::string printed;
    if (ORSA_FAILED(exporter.ToUtf8(printed)))
        std::abort();
    RecordingVisitor second;
    if (ORSA_FAILED(utilCfgReadXml(printed.c_str(), withContext, second)) || !(second.visits == first.visits))
        std::abort();
    return 0;
}
