// The platform service stand-in and the client library: registration, contexts, the exclusion plug-in, and what
// happens with a service that goes away, bytes that are not requests, and clients of another user.

#include "orsa/orsaclient.h"
#include "orsa/parcelbuf.h"
#include "orsawire/LocalSocket.h"
#include "orsawire/OrsaWire.h"

#include "os/kernel/Handle.h"
#include "os/kernel/Spawn.h"
#include "os/kernel/Synch.h"
#include "support/TempDir.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" ORSA_STATUS ORSA_CLI_Ping(void);

namespace {

namespace wire = peers::orsawire;
using testsupport::Eventually;

constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kNotRegistered = 0xE012003Du;
constexpr ORSA_STATUS kNotListening = 0xE0F00002u;
constexpr ORSA_STATUS kConnectionEnded = 0xE0F0006Du;

std::string Bin(const std::string& name)
{
    return testsupport::BinaryDir().string() + "/" + name;
}

void NoUniqueText(uint8_t* buffer, uint32_t n)
{
    if (n)
        buffer[0] = 0;
}

// The service run directly (not through the service manager) for the test's life.
class ServiceRun {
public:
    explicit ServiceRun(std::vector<std::string> options = {})
    {
        os::kernel::SpawnRequest request;
        request.program = Bin("orsa");
        request.arguments.push_back(request.program);
        for (auto& option : options)
            request.arguments.push_back(option);
        EXPECT_EQ(os::kernel::ChildProcess::Start(request, m_child), 0);
        // Listening once a connection is accepted.
        EXPECT_TRUE(Eventually([] {
            int fd = wire::Connect(wire::SocketPath());
            if (fd < 0)
                return false;
            close(fd);
            return true;
        }));
    }
    ~ServiceRun()
    {
        m_child.Kill();
        m_child.Wait(20000);
    }
    int Pid() const { return m_child.Pid(); }
    void Kill()
    {
        m_child.Kill();
        m_child.Wait(20000);
    }

private:
    os::kernel::ChildProcess m_child;
};

class OrsaServiceTest : public testsupport::HostRootFixture {
protected:
    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        ASSERT_EQ(ORSA_CLI_InitWithPrepare(NoUniqueText, nullptr, nullptr, 0), 0x20110001u);
    }
    void TearDown() override
    {
        (void)ORSA_CLI_UnInit();
        HostRootFixture::TearDown();
    }

    // Registers a product and opens a context.
    void Register(ORSA_CLI_REGISTRATION& registration, ORSA_CLI_CONTEXT_RECORD& context)
    {
        ORSA_CLI_PRODUCT_INFO product{};
        std::u16string name = u"w90g3287k7.2.5o7b2a6h3";
        std::copy(name.begin(), name.end(), product.szProductName);
        product.uiProductID = 1;
        ASSERT_EQ(ORSA_CLI_RegisterProductInfo(&product, &registration), kSuccess);
        EXPECT_EQ(std::strlen(registration.szRegistrationID), 36u);
        ASSERT_EQ(ORSA_CLI_CreateContext(&registration, &context), kSuccess);
        EXPECT_EQ(std::string(context.szContextID, 8), "00000003");
    }

    // Sends an exclusion request as the client helper builds it; gives the command's status and the answer's JSON.
    ORSA_STATUS Mail(const ORSA_CLI_CONTEXT_RECORD& context, const std::wstring& json, std::wstring& answerJson,
                     int32_t& mailResult)
    {
        ORSA_DATA_HANDLE request{};
        ORSA_DATA_HANDLE envelope{};
        ORSA_Msg_CreateDataHandle(0x10014, &request);
        ORSA_Msg_PutWString(request, 0xE001F, json.c_str(), static_cast<uint32_t>(json.size()));
        ORSA_Msg_PutUInt32(request, 0xE0001, 0x10002);
        ORSA_Msg_PutUInt32(request, 0xE000F, 0x5044);
        ORSA_Msg_CreateDataHandle(0x10014, &envelope);
        ORSA_Msg_PutUInt32(envelope, 0xE001D, 0x10014);
        ORSA_Msg_PutData(envelope, request);
        ORSA_CLI_COMMAND command{};
        std::memcpy(command.context, &context, sizeof context);
        command.uiCommand = 0x2051;
        command.uiOne = 1;
        ORSA_CLI_GenerateTrackingID(command.szTrackingID, sizeof command.szTrackingID);
        command.hEnvelope = envelope;
        ORSA_CLI_RESULT result{};
        ORSA_STATUS status = ORSA_CLI_ExecuteCommand(&command, nullptr, &result);
        if (status == kSuccess) {
            ORSA_Msg_GetInt32At(result.hAnswer, 0xE001A, 0, &mailResult);
            uint32_t field = 0;
            ORSA_Msg_GetUInt32At(result.hAnswer, 0xE001D, 0, &field);
            ORSA_DATA_HANDLE answer{};
            ORSA_Msg_GetDataAt(result.hAnswer, field, 0, &answer);
            uint32_t length = 0;
            ORSA_Msg_GetWStringAt(answer, 0xE001F, 0, nullptr, 0, &length);
            answerJson.assign(length + 1, L'\0');
            ORSA_Msg_GetWStringAt(answer, 0xE001F, 0, answerJson.data(), length + 1, &length);
            answerJson.resize(length);
            ORSA_Msg_DestroyDataHandle(&answer);
            ORSA_CLI_DestroyDataHandle(&result.hAnswer);
        }
        ORSA_Msg_DestroyDataHandle(&request);
        ORSA_Msg_DestroyDataHandle(&envelope);
        return status;
    }

    static std::wstring Exclusion(const char* command, unsigned pid)
    {
        std::string text = std::string("{\"FLOW_NAME\":\"Workflow_CfgBroker\",\"FLOW_DATA\":{\"ORSA\":[{\"CMD\":\"") +
                           command + "\",\"PARAM\":{\"PID\":" + std::to_string(pid) + "}}]}}";
        return std::wstring(text.begin(), text.end());
    }

    std::string ServiceLog() const
    {
        std::string all;
        for (const auto& file : std::filesystem::directory_iterator(Layout().DebugFolder())) {
            if (file.path().filename().string().rfind("OrsaService_", 0) != 0)
                continue;
            std::ifstream in(file.path());
            all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return all;
    }
};

TEST_F(OrsaServiceTest, AProductRegistersAndItsExclusionRequestsAreKeptByProcessId)
{
    ServiceRun service;
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
    Register(registration, context);

    struct Case {
        const char* command;
        unsigned pid;
        const char* ret; // the "RET" the plug-in writes, in decimal as JSON carries it
    };
    const Case cases[] = {
        {"OrsaSysAdapterAddExclusionPid", 4242, "553582592"},     // 0x20FF0000
        {"OrsaSysAdapterRemoveExclusionPid", 4242, "553582592"},
        {"OrsaSysAdapterRemoveExclusionPid", 4242, "3772776453"}, // 0xE0E00005: no longer excluded
        {"OrsaSysAdapterAddExclusionPid", 0, "3774808071"},       // 0xE0FF0007: no process
        {"SomethingElse", 7, "3774808071"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.pid));
        std::wstring answer;
        int32_t mailResult = 0;
        ASSERT_EQ(Mail(context, Exclusion(c.command, c.pid), answer, mailResult), kSuccess);
        EXPECT_EQ(static_cast<uint32_t>(mailResult), kSuccess);
        std::string narrow(answer.begin(), answer.end());
        EXPECT_NE(narrow.find(std::string("\"RET\":") + c.ret), std::string::npos) << narrow;
        EXPECT_NE(narrow.find(std::string("\"CMD\":\"") + c.command), std::string::npos) << narrow;
    }
    EXPECT_NE(ServiceLog().find("exclusion added [pid=4242][excluded=1]"), std::string::npos);

    // A request that is not of the flow is refused as a whole.
    std::wstring answer;
    int32_t mailResult = 0;
    ASSERT_EQ(Mail(context, L"{\"FLOW_NAME\":\"Other\"}", answer, mailResult), kSuccess);
    EXPECT_EQ(static_cast<uint32_t>(mailResult), 0xE0FF0007u);

    ASSERT_EQ(ORSA_CLI_DestroyContext(&context), kSuccess);
    EXPECT_EQ(Mail(context, Exclusion("OrsaSysAdapterAddExclusionPid", 5), answer, mailResult), kNotRegistered);
    EXPECT_EQ(ORSA_CLI_ProductLogOff(&registration), kSuccess);
    EXPECT_EQ(ORSA_CLI_CreateContext(&registration, &context), kNotRegistered);
}

TEST_F(OrsaServiceTest, CommandsAreRefusedUntilAProductIsRegistered)
{
    ServiceRun service;
    ORSA_CLI_CONTEXT_RECORD stranger{};
    std::memcpy(stranger.szContextID, "00000003-0000-0000-0000-000000000000", 37);
    std::wstring answer;
    int32_t mailResult = 0;
    EXPECT_EQ(Mail(stranger, Exclusion("OrsaSysAdapterAddExclusionPid", 1), answer, mailResult), kNotRegistered);
}

TEST_F(OrsaServiceTest, AServiceThatEndsFailsTheCallAndTheNextCallConnectsAgain)
{
    // Nobody listens: a status at once.
    EXPECT_EQ(ORSA_CLI_Ping(), kNotListening);

    // A service that reads the request and ends without answering.
    std::filesystem::path path = wire::SocketPath();
    int listener = wire::Listen(path);
    ASSERT_GE(listener, 0);
    std::thread quitter([listener] {
        int fd = accept(listener, nullptr, nullptr);
        std::array<char, 64> buffer{};
        (void)!recv(fd, buffer.data(), buffer.size(), 0);
        close(fd);
    });
    EXPECT_EQ(ORSA_CLI_Ping(), kConnectionEnded);
    quitter.join();
    close(listener);

    // The real service in its place: the next call reaches it.
    ServiceRun service;
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
    // Killed while the connection is idle: the call after its return goes to the new one.
    service.Kill();
    ServiceRun again;
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, AServiceKilledDuringARequestGivesAFailureStatusNotAHang)
{
    ServiceRun service({"--answer-delay", "3000"});
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
    Register(registration, context);
    std::thread killer([&] {
        ASSERT_TRUE(Eventually([&] { return ServiceLog().find("ExecuteCommand [") != std::string::npos; }));
        service.Kill();
    });
    std::wstring answer;
    int32_t mailResult = 0;
    EXPECT_EQ(Mail(context, Exclusion("OrsaSysAdapterAddExclusionPid", 9), answer, mailResult), kConnectionEnded);
    killer.join();
}

TEST_F(OrsaServiceTest, AClientSendingGarbageIsDroppedAndOthersAreServedOn)
{
    ServiceRun service;
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
    Register(registration, context);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    wire::Message unknown(0x1234);
    std::vector<std::uint8_t> unknownFrame = wire::Frame(unknown.Get());
    wire::Message incomplete(wire::kRegister); // no product name
    std::vector<std::uint8_t> incompleteFrame = wire::Frame(incomplete.Get());
    const Case cases[] = {
        {"not a message", {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}},
        {"a length above the limit", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}},
        {"an unknown operation", unknownFrame},
        {"a request without its fields", incompleteFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = wire::Connect(wire::SocketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(wire::SendAll(fd, c.bytes.data(), c.bytes.size()), 0);
        pollfd entry{fd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, testsupport::kGuardMs), 1);
        std::uint8_t byte = 0;
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "the service answered instead of dropping the client";
        close(fd);
        // The registered client goes on being served.
        std::wstring answer;
        int32_t mailResult = 0;
        EXPECT_EQ(Mail(context, Exclusion("OrsaSysAdapterAddExclusionPid", 77), answer, mailResult), kSuccess);
    }

    // A truncated frame keeps its client waiting for the rest, not the others.
    int fd = wire::Connect(wire::SocketPath());
    std::uint8_t half[] = {40, 0, 0, 0, 'P', 'B'};
    ASSERT_EQ(wire::SendAll(fd, half, sizeof half), 0);
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
    close(fd);
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, TheSocketIsTheOwnersAndAClientOfAnotherUserIsRefused)
{
    ServiceRun service;
    struct stat info {};
    ASSERT_EQ(stat(wire::SocketPath().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(wire::SocketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    if (geteuid() != 0)
        GTEST_SKIP() << "changing to another user needs root";
    // Even with the folder and socket opened to everyone, the service checks who is calling.
    // (Every folder from the test's temporary folder down to the socket.)
    std::filesystem::path top = Root().Path().parent_path();
    for (auto folder = wire::SocketPath().parent_path(); folder != top.parent_path(); folder = folder.parent_path())
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(wire::SocketPath().c_str(), 0777), 0);
    std::string command = Bin("orsa_foreign_client");
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, output), nullptr);
    pclose(output);
    EXPECT_STREQ(line, "refused\n");
    EXPECT_NE(ServiceLog().find("refused a client of another user"), std::string::npos);
}

} // namespace
