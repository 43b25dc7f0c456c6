/*
 * Answers one kind of mail request: a JSON command of the Workflow_CfgBroker flow that adds or
 * removes an exclusion for the calling process. Handle unpacks the request from the envelope and
 * checks its selectors. Serve parses and checks the JSON and writes the answer text. Run applies
 * the command to m_excluded, which maps a pid to the start time it had when excluded;
 * ForgetProcess removes an entry only when both match.
 */
#include "ExclusionPlugin.h"

#include "ServiceLog.h"
#include "UniText.h"

#include <json/json.h>

#include <exception>
#include <memory>

namespace orsa {

namespace {

constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr std::uint32_t kBadArgument = 0xE0FF0007u;
constexpr std::uint32_t kNotFound = 0xE0E00005u;
constexpr std::uint32_t kNotSupported = 0xE0FF000Du;
constexpr std::uint32_t kAccessDenied = 0xE0F00005u; // ERROR_ACCESS_DENIED

constexpr std::uint32_t kFieldJson = 0xE001F;
constexpr std::uint32_t kFieldMailResult = 0xE001A;
constexpr std::uint32_t kFieldPackerParam = 0xE001D;
constexpr std::uint32_t kFieldSelector1 = 0xE0001;
constexpr std::uint32_t kFieldSelector2 = 0xE000F;
constexpr std::uint32_t kFieldProcessId = 0xE000E;

// A request nests a few levels; anything deeper is not one (and is refused before it costs stack).
constexpr int kMaxDepth = 16;

// Throws nothing: a text that is not JSON, or nested deeper than kMaxDepth, gives false.
bool ParseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kMaxDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

std::string WriteJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // No indentation and raw UTF-8 output keep the answer compact and leave non-ASCII text
    // unescaped.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The member of an object, or null when `value` is no object or has no such member (never throws, unlike
// operator[] on a value of another type).
const Json::Value* Member(const Json::Value& value, const char* name)
{
    return value.isObject() ? value.find(name, name + std::char_traits<char>::length(name)) : nullptr;
}

// The command object of a request of the flow, or null.
Json::Value* CommandOf(Json::Value& root)
{
    const Json::Value* flowData = Member(root, "FLOW_DATA");
    const Json::Value* commands = flowData ? Member(*flowData, "ORSA") : nullptr;
    // Only the first command of the array is used.
    if (!commands || !commands->isArray() || commands->empty() || !(*commands)[0].isObject())
        return nullptr;
    // Every step exists with the type looked for, so these lookups neither throw nor add anything.
    return &root["FLOW_DATA"]["ORSA"][0];
}

} // namespace

std::uint32_t ExclusionPlugin::Handle(const peers::orsawire::Message& envelope, const Caller& caller,
                                      peers::orsawire::Message& answerEnvelope)
{
    using peers::orsawire::Message;
    std::uint32_t mailResult = kBadArgument;
    std::string answerJson;
    // Names the data block that holds the request. When it is 0 or cannot be fetched, the answer
    // carries kBadArgument and no JSON.
    std::uint32_t requestName = envelope.UInt(kFieldPackerParam, 0);
    Message request;
    if (requestName != 0 &&
        ORSA_Msg_GetDataAt(envelope.Get(), requestName, 0, request.Receive()) == kSuccess) {
        std::uint32_t selector1 = request.UInt(kFieldSelector1);
        std::uint32_t selector2 = request.UInt(kFieldSelector2);
        // Any other selector pair gets kNotSupported and an answer without JSON.
        if (selector1 != 0x10002 || selector2 != 0x5044) {
            ORSA_SVC_LOG(3, L"no plug-in for the selectors [selector1=" + std::to_wstring(selector1) +
                                L"][selector2=" + std::to_wstring(selector2) + L"]");
            mailResult = kNotSupported;
        } else {
            // The process the request says it comes from is only logged; the caller is who the kernel says.
            ORSA_SVC_LOG(2, L"mail from process [pid=" + std::to_wstring(caller.pid) + L"][claimed=" +
                                std::to_wstring(request.UInt(kFieldProcessId)) + L"]");
            mailResult = Serve(peers::unitext::WideToUtf8(request.Text(kFieldJson)), caller, answerJson);
        }
    }

    // An answer envelope is built on every path. It carries the mail result and, when Serve wrote
    // one, the JSON answer.
    answerEnvelope = Message(kEnvelopeName);
    Message answer(kAnswerName);
    if (!answerJson.empty())
        answer.PutText(kFieldJson, peers::unitext::Utf8ToWide(answerJson));
    ORSA_Msg_PutInt32(answerEnvelope.Get(), kFieldMailResult, static_cast<std::int32_t>(mailResult));
    answerEnvelope.PutUInt(kFieldPackerParam, kAnswerName);
    ORSA_Msg_PutData(answerEnvelope.Get(), answer.Get());
    return mailResult;
}

std::uint32_t ExclusionPlugin::Serve(const std::string& requestJson, const Caller& caller, std::string& answerJson)
{
    Json::Value root;
    const Json::Value* flowName = nullptr;
    // A text that fails to parse, or lacks FLOW_NAME equal to "Workflow_CfgBroker", is answered
    // with a fresh object holding only RET, and kBadArgument is the mail result.
    if (!ParseJson(requestJson, root) || !(flowName = Member(root, "FLOW_NAME")) ||
        *flowName != Json::Value("Workflow_CfgBroker")) {
        ORSA_SVC_LOG(5, L"not a request of flow Workflow_CfgBroker");
        Json::Value refusal(Json::objectValue);
        refusal["RET"] = kBadArgument;
        answerJson = WriteJson(refusal);
        return kBadArgument;
    }
    Json::Value* command = CommandOf(root);
    if (!command) {
        ORSA_SVC_LOG(5, L"a Workflow_CfgBroker request without commands");
        // Here the request is echoed back with RET added at its top.
        root["RET"] = kBadArgument;
        answerJson = WriteJson(root);
        return kBadArgument;
    }
    const Json::Value* cmd = Member(*command, "CMD");
    const Json::Value* param = Member(*command, "PARAM");
    const Json::Value* pid = param ? Member(*param, "PID") : nullptr;
    std::string name = cmd && cmd->isString() ? cmd->asString() : std::string();
    std::uint32_t ret = kBadArgument;
    // PID must be a nonzero unsigned integer; otherwise RET is kBadArgument and the command is not
    // run.
    if (!pid || !pid->isUInt() || pid->asUInt() == 0)
        ORSA_SVC_LOG(5, L"a request without a process ID [CMD=" + peers::unitext::Utf8ToWide(name) + L"]");
    else
        ret = Run(name, pid->asUInt(), caller);
    (*command)["RET"] = ret;
    answerJson = WriteJson(root);
    // Once the request has the right shape, the mail itself succeeds, and the command's own
    // outcome travels in its RET. For example,
    // {"CMD":"OrsaSysAdapterAddExclusionPid","PARAM":{"PID":4321}} sent by process 4321 comes back
    // with RET added to that command.
    return kSuccess;
}

std::uint32_t ExclusionPlugin::Run(const std::string& command, std::uint32_t pid, const Caller& caller)
{
    bool add = command == "OrsaSysAdapterAddExclusionPid";
    if (!add && command != "OrsaSysAdapterRemoveExclusionPid") {
        ORSA_SVC_LOG(5, L"unknown command [CMD=" + peers::unitext::Utf8ToWide(command) + L"]");
        return kBadArgument;
    }
    // A caller may name only its own pid. A caller whose start time is 0 is refused, so nothing is
    // kept for a process that cannot be told apart from a later one.
    if (static_cast<std::uint64_t>(pid) != static_cast<std::uint64_t>(caller.pid) || caller.startTime == 0) {
        ORSA_SVC_LOG(5, L"refused an exclusion request for another process [pid=" + std::to_wstring(pid) +
                            L"][caller=" + std::to_wstring(caller.pid) + L"]");
        return kAccessDenied;
    }
    if (add) {
        // Adding again for the same pid overwrites the stored start time, so there is at most one
        // entry per pid.
        m_excluded[caller.pid] = caller.startTime;
        ORSA_SVC_LOG(2, L"exclusion added [pid=" + std::to_wstring(pid) + L"][excluded=" +
                            std::to_wstring(m_excluded.size()) + L"]");
        return kSuccess;
    }
    bool removed = ForgetProcess(caller);
    ORSA_SVC_LOG(removed ? 2 : 3, std::wstring(removed ? L"exclusion removed" : L"exclusion not found") + L" [pid=" +
                                      std::to_wstring(pid) + L"][excluded=" + std::to_wstring(m_excluded.size()) +
                                      L"]");
    return removed ? kSuccess : kNotFound;
}

bool ExclusionPlugin::ForgetProcess(const Caller& process)
{
    auto found = m_excluded.find(process.pid);
    // An entry under the same pid but another start time belongs to another process and stays.
    if (found == m_excluded.end() || found->second != process.startTime)
        return false;
    m_excluded.erase(found);
    return true;
}

} // namespace orsa
