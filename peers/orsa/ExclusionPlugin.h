// ExclusionPlugin: the product plug-in behind the service that keeps the processes excluded from scanning.
#pragma once

#include "Caller.h"

#include "orsawire/OrsaWire.h"

#include <cstdint>
#include <map>
#include <string>

namespace orsa {

// Serves the mail of flow "Workflow_CfgBroker" (selectors 0x10002 and 0x5044) with the commands
// "OrsaSysAdapterAddExclusionPid" and "OrsaSysAdapterRemoveExclusionPid" ("PARAM" {"PID": n}). Its answer is
// the request's JSON with "RET" set in the command's object (or, for a request without one, at the top):
// 0x20FF0000 done, 0xE0FF0007 a request it cannot read (any shape, any depth), 0xE0F00005 a process other than
// the caller's own, 0xE0E00005 removing a process that is not excluded.
//
// A process may exclude only itself: the pid a request names must be the caller's, as the kernel tells it.
// An exclusion lasts until it is removed or its process ends (ForgetProcess); it never passes to a later
// process that gets the same pid.
class ExclusionPlugin {
public:
    static constexpr std::uint32_t kEnvelopeName = 0x10014;
    static constexpr std::uint32_t kAnswerName = 0x10015;

    // Reads the request out of `envelope` and builds the answer envelope (mail result in 0xE001A, the answer's
    // field ID in 0xE001D, the answer message under that ID with its JSON in 0xE001F). Returns the mail result.
    std::uint32_t Handle(const peers::orsawire::Message& envelope, const Caller& caller,
                         peers::orsawire::Message& answerEnvelope);

    // Drops the exclusion of a process that has ended. True when there was one.
    bool ForgetProcess(const Caller& process);

private:
    std::uint32_t Serve(const std::string& requestJson, const Caller& caller, std::string& answerJson);
    std::uint32_t Run(const std::string& command, std::uint32_t pid, const Caller& caller);

    std::map<int, std::uint64_t> m_excluded; // pid -> start time of that process
};

} // namespace orsa
