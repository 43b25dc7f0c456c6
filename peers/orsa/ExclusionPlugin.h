// ExclusionPlugin: the product plug-in behind the service that keeps the processes excluded from scanning.
#pragma once

#include "orsawire/OrsaWire.h"

#include <cstdint>
#include <set>

namespace orsa {

// Serves the mail of flow "Workflow_CfgBroker" (selectors 0x10002 and 0x5044) with the commands
// "OrsaSysAdapterAddExclusionPid" and "OrsaSysAdapterRemoveExclusionPid" ("PARAM" {"PID": n}). Its answer is
// the request's JSON with "RET" set in the command's object: 0x20FF0000 done, 0xE0FF0007 a request it cannot
// read, 0xE0E00005 removing a process that is not excluded.
class ExclusionPlugin {
public:
    static constexpr std::uint32_t kEnvelopeName = 0x10014;
    static constexpr std::uint32_t kAnswerName = 0x10015;

    // Reads the request out of `envelope` and builds the answer envelope (mail result in 0xE001A, the answer's
    // field ID in 0xE001D, the answer message under that ID with its JSON in 0xE001F). Returns the mail result.
    std::uint32_t Handle(const peers::orsawire::Message& envelope, peers::orsawire::Message& answerEnvelope);

    const std::set<std::uint32_t>& Excluded() const { return m_excluded; }

private:
    std::uint32_t Serve(const std::wstring& requestJson, std::wstring& answerJson);

    std::set<std::uint32_t> m_excluded;
};

} // namespace orsa
