#include "ExclusionPlugin.h"

#include "ServiceLog.h"
#include "UniText.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace orsa {

namespace {

constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr std::uint32_t kBadArgument = 0xE0FF0007u;
constexpr std::uint32_t kNotFound = 0xE0E00005u;
constexpr std::uint32_t kNotSupported = 0xE0FF000Du;

constexpr std::uint32_t kFieldJson = 0xE001F;
constexpr std::uint32_t kFieldMailResult = 0xE001A;
constexpr std::uint32_t kFieldPackerParam = 0xE001D;
constexpr std::uint32_t kFieldSelector1 = 0xE0001;
constexpr std::uint32_t kFieldSelector2 = 0xE000F;
constexpr std::uint32_t kFieldProcessId = 0xE000E;

bool ParseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

std::string WriteJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

std::uint32_t ExclusionPlugin::Handle(const peers::orsawire::Message& envelope, peers::orsawire::Message& answerEnvelope)
{
    using peers::orsawire::Message;
    std::uint32_t mailResult = kBadArgument;
    std::wstring answerJson;
    std::uint32_t requestName = envelope.UInt(kFieldPackerParam, 0);
    Message request;
    if (requestName != 0 &&
        ORSA_Msg_GetDataAt(envelope.Get(), requestName, 0, request.Receive()) == kSuccess) {
        std::uint32_t selector1 = request.UInt(kFieldSelector1);
        std::uint32_t selector2 = request.UInt(kFieldSelector2);
        if (selector1 != 0x10002 || selector2 != 0x5044) {
            ORSA_SVC_LOG(3, L"no plug-in for the selectors [selector1=" + std::to_wstring(selector1) +
                                L"][selector2=" + std::to_wstring(selector2) + L"]");
            mailResult = kNotSupported;
        } else {
            ORSA_SVC_LOG(2, L"mail from process [pid=" + std::to_wstring(request.UInt(kFieldProcessId)) + L"]");
            mailResult = Serve(request.Text(kFieldJson), answerJson);
        }
    }

    answerEnvelope = Message(kEnvelopeName);
    Message answer(kAnswerName);
    if (!answerJson.empty())
        answer.PutText(kFieldJson, answerJson);
    ORSA_Msg_PutInt32(answerEnvelope.Get(), kFieldMailResult, static_cast<std::int32_t>(mailResult));
    answerEnvelope.PutUInt(kFieldPackerParam, kAnswerName);
    ORSA_Msg_PutData(answerEnvelope.Get(), answer.Get());
    return mailResult;
}

std::uint32_t ExclusionPlugin::Serve(const std::wstring& requestJson, std::wstring& answerJson)
{
    Json::Value root;
    if (requestJson.empty() || !ParseJson(peers::unitext::WideToUtf8(requestJson), root) || !root.isObject() ||
        root["FLOW_NAME"] != "Workflow_CfgBroker") {
        ORSA_SVC_LOG(5, L"not a request of flow Workflow_CfgBroker");
        return kBadArgument;
    }
    Json::Value& commands = root["FLOW_DATA"]["ORSA"];
    if (!commands.isArray() || commands.empty() || !commands[0].isObject()) {
        ORSA_SVC_LOG(5, L"a Workflow_CfgBroker request without commands");
        return kBadArgument;
    }
    Json::Value& command = commands[0];
    const Json::Value& pid = command["PARAM"]["PID"];
    std::string name = command["CMD"].isString() ? command["CMD"].asString() : std::string();
    std::uint32_t ret = kBadArgument;
    if (!pid.isUInt() || pid.asUInt() == 0) {
        ORSA_SVC_LOG(5, L"a request without a process ID [CMD=" + peers::unitext::Utf8ToWide(name) + L"]");
    } else if (name == "OrsaSysAdapterAddExclusionPid") {
        m_excluded.insert(pid.asUInt());
        ret = kSuccess;
        ORSA_SVC_LOG(2, L"exclusion added [pid=" + std::to_wstring(pid.asUInt()) + L"][excluded=" +
                            std::to_wstring(m_excluded.size()) + L"]");
    } else if (name == "OrsaSysAdapterRemoveExclusionPid") {
        bool removed = m_excluded.erase(pid.asUInt()) == 1;
        ret = removed ? kSuccess : kNotFound;
        ORSA_SVC_LOG(removed ? 2 : 3, std::wstring(removed ? L"exclusion removed" : L"exclusion not found") +
                                          L" [pid=" + std::to_wstring(pid.asUInt()) + L"][excluded=" +
                                          std::to_wstring(m_excluded.size()) + L"]");
    } else {
        ORSA_SVC_LOG(5, L"unknown command [CMD=" + peers::unitext::Utf8ToWide(name) + L"]");
    }
    command["RET"] = ret;
    answerJson = peers::unitext::Utf8ToWide(WriteJson(root));
    return kSuccess;
}

} // namespace orsa
