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

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Runs the service program to its end (killed after the guard time); its exit status as a shell gives it (-1 when
// it had to be killed) and what it wrote to standard error.
int RunToEnd(const std::vector<std::string>& options, std::string& errors)
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    os::kernel::SpawnRequest request;
    request.program = Bin("orsa");
    request.arguments.push_back(request.program);
    request.arguments.insert(request.arguments.end(), options.begin(), options.end());
    request.descriptors = {{2, pipe[1]}};
    os::kernel::ChildProcess child;
    int started = os::kernel::ChildProcess::Start(request, child);
    close(pipe[1]);
    if (started != 0) {
        close(pipe[0]);
        return -1;
    }
    bool ended = child.Wait(testsupport::kGuardMs);
    if (!ended) {
        child.Kill();
        child.Wait(testsupport::kGuardMs);
    }
    char buffer[512];
    for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<std::size_t>(n));
    close(pipe[0]);
    return ended && WIFEXITED(child.Status()) ? WEXITSTATUS(child.Status()) : -1;
}

// A connection of the test's own, outside the client library.
int ConnectRaw()
{
    return wire::Connect(wire::SocketPath());
}

// True when the service closes the connection within `ms` (what it sent before, if anything, is skipped).
bool ClosedByService(int fd, int ms = testsupport::kGuardMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::uint8_t buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
            return false;
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
}

// The processor time the process has used, in clock ticks.
long CpuTicks(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i)
        fields >> field;
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return user + system;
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
    // Stopped as the service manager stops it, so that it ends the way it ends in use.
    ~ServiceRun()
    {
        if (!Stop()) {
            m_child.Kill();
            m_child.Wait(20000);
        }
    }
    int Pid() const { return m_child.Pid(); }
    void Kill()
    {
        m_child.Kill();
        m_child.Wait(20000);
    }
    // Asks it to stop, as the service manager does, and waits until it has ended.
    bool Stop()
    {
        if (m_child.Ended() || m_child.Wait(0))
            return true;
        kill(m_child.Pid(), SIGTERM);
        return m_child.Wait(testsupport::kGuardMs);
    }
    bool Running() { return !m_child.Wait(0); }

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
    // `claimedPid` goes into the request's process ID field, as a client that lies about itself would put it.
    ORSA_STATUS Mail(const ORSA_CLI_CONTEXT_RECORD& context, const std::wstring& json, std::wstring& answerJson,
                     int32_t& mailResult, uint32_t claimedPid = 0)
    {
        ORSA_DATA_HANDLE request{};
        ORSA_DATA_HANDLE envelope{};
        ORSA_Msg_CreateDataHandle(0x10014, &request);
        ORSA_Msg_PutWString(request, 0xE001F, json.c_str(), static_cast<uint32_t>(json.size()));
        if (claimedPid != 0)
            ORSA_Msg_PutUInt32(request, 0xE000E, claimedPid);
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

TEST_F(OrsaServiceTest, AProductRegistersAndExcludesItsOwnProcessOnly)
{
    ServiceRun service;
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
    Register(registration, context);

    const unsigned self = static_cast<unsigned>(getpid());
    struct Case {
        const char* command;
        unsigned pid;
        unsigned claimedPid; // what the request's process ID field says
        const char* ret;     // the "RET" the plug-in writes, in decimal as JSON carries it
    };
    const Case cases[] = {
        {"OrsaSysAdapterAddExclusionPid", self, 0, "553582592"}, // 0x20FF0000
        {"OrsaSysAdapterRemoveExclusionPid", self, 0, "553582592"},
        {"OrsaSysAdapterRemoveExclusionPid", self, 0, "3772776453"}, // 0xE0E00005: no longer excluded
        {"OrsaSysAdapterAddExclusionPid", 0, 0, "3774808071"},       // 0xE0FF0007: no process
        {"SomethingElse", self, 0, "3774808071"},
        // Another process, also when the request claims to come from it: 0xE0F00005.
        {"OrsaSysAdapterAddExclusionPid", 1, 0, "3773825029"},
        {"OrsaSysAdapterAddExclusionPid", 1, 1, "3773825029"},
        {"OrsaSysAdapterRemoveExclusionPid", 1, 1, "3773825029"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.pid));
        std::wstring answer;
        int32_t mailResult = 0;
        ASSERT_EQ(Mail(context, Exclusion(c.command, c.pid), answer, mailResult, c.claimedPid), kSuccess);
        EXPECT_EQ(static_cast<uint32_t>(mailResult), kSuccess);
        std::string narrow(answer.begin(), answer.end());
        EXPECT_NE(narrow.find(std::string("\"RET\":") + c.ret), std::string::npos) << narrow;
        EXPECT_NE(narrow.find(std::string("\"CMD\":\"") + c.command), std::string::npos) << narrow;
    }
    EXPECT_NE(ServiceLog().find("exclusion added [pid=" + std::to_string(self) + "][excluded=1]"), std::string::npos);
    EXPECT_EQ(ServiceLog().find("exclusion added [pid=1]"), std::string::npos);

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

TEST_F(OrsaServiceTest, AMalformedExclusionRequestIsAnsweredAndTheServiceGoesOn)
{
    ServiceRun service;
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
    Register(registration, context);

    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    const std::string flow = "{\"FLOW_NAME\":\"Workflow_CfgBroker\",";
    struct Case {
        const char* what;
        std::string json;
        uint32_t mailResult;
    };
    const Case cases[] = {
        {"FLOW_DATA a string", flow + "\"FLOW_DATA\":\"x\"}", 0xE0FF0007u},
        {"ORSA an object", flow + "\"FLOW_DATA\":{\"ORSA\":{\"CMD\":1}}}", 0xE0FF0007u},
        {"a command that is a number", flow + "\"FLOW_DATA\":{\"ORSA\":[5]}}", 0xE0FF0007u},
        {"PARAM a number", flow + "\"FLOW_DATA\":{\"ORSA\":[{\"CMD\":\"OrsaSysAdapterAddExclusionPid\",\"PARAM\":5}]}}",
         kSuccess},
        {"PID a string", flow + "\"FLOW_DATA\":{\"ORSA\":[{\"CMD\":\"OrsaSysAdapterAddExclusionPid\",\"PARAM\":"
                                "{\"PID\":\"1\"}}]}}",
         kSuccess},
        {"CMD an array", flow + "\"FLOW_DATA\":{\"ORSA\":[{\"CMD\":[],\"PARAM\":{\"PID\":1}}]}}", kSuccess},
        {"FLOW_NAME an object", "{\"FLOW_NAME\":{}}", 0xE0FF0007u},
        {"an array", "[1,2]", 0xE0FF0007u},
        {"arrays 5,000 deep", deep, 0xE0FF0007u},
        {"arrays 5,000 deep in PARAM",
         flow + "\"FLOW_DATA\":{\"ORSA\":[{\"CMD\":\"OrsaSysAdapterAddExclusionPid\",\"PARAM\":" + deep + "}]}}",
         0xE0FF0007u},
        {"not JSON", "{\"FLOW_NAME\":", 0xE0FF0007u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring answer;
        int32_t mailResult = 0;
        ASSERT_EQ(Mail(context, std::wstring(c.json.begin(), c.json.end()), answer, mailResult), kSuccess);
        EXPECT_EQ(static_cast<uint32_t>(mailResult), c.mailResult);
        std::string narrow(answer.begin(), answer.end());
        EXPECT_NE(narrow.find("\"RET\":3774808071"), std::string::npos) << narrow;
    }
    // Still the same service, and it still serves.
    EXPECT_TRUE(service.Running());
    std::wstring answer;
    int32_t mailResult = 0;
    ASSERT_EQ(Mail(context, Exclusion("OrsaSysAdapterAddExclusionPid", getpid()), answer, mailResult), kSuccess);
    EXPECT_NE(std::string(answer.begin(), answer.end()).find("\"RET\":553582592"), std::string::npos);
}

TEST_F(OrsaServiceTest, AServiceRemovesOnlyTheSocketItMade)
{
    ServiceRun service;
    // Something else has been put at the socket's place meanwhile.
    std::filesystem::path path = wire::SocketPath();
    ASSERT_EQ(unlink(path.c_str()), 0);
    int other = wire::Listen(path);
    ASSERT_GE(other, 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    ASSERT_TRUE(service.Stop());
    struct stat after {};
    EXPECT_EQ(stat(path.c_str(), &after), 0) << "the service removed a socket it did not make";
    EXPECT_EQ(after.st_ino, before.st_ino);
    close(other);
}

TEST_F(OrsaServiceTest, AClientThatDoesNotReadItsAnswersStallsNoOtherClient)
{
    ServiceRun service;
    // Requests written as fast as the socket takes them, and no answer ever read.
    int hog = ConnectRaw();
    ASSERT_GE(hog, 0);
    ASSERT_EQ(fcntl(hog, F_SETFL, O_NONBLOCK), 0);
    wire::Message ping(wire::kPing);
    std::vector<std::uint8_t> frame = wire::Frame(ping.Get());
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 4096; ++i)
        burst.insert(burst.end(), frame.begin(), frame.end());
    std::size_t written = 0;
    for (int round = 0; round < 2000; ++round) {
        ssize_t n = send(hog, burst.data(), burst.size(), MSG_NOSIGNAL);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (errno == EAGAIN)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            break;
        if (written > (8u << 20))
            break;
    }
    ASSERT_GT(written, 128u << 10);

    // Another client is answered at once, not after the hog's answers had to wait for their send.
    auto ping2 = std::async(std::launch::async, [] { return ORSA_CLI_Ping(); });
    ASSERT_EQ(ping2.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "another client stalled the service";
    EXPECT_EQ(ping2.get(), kSuccess);
    // The hog itself is dropped once it has left its answers untaken long enough.
    EXPECT_TRUE(Eventually([&] { return ServiceLog().find("dropped a client that does not take its answers") !=
                                        std::string::npos; }));
    EXPECT_TRUE(ClosedByService(hog));
    close(hog);
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, IdleConnectionsAndUnfinishedRequestsTimeOut)
{
    ServiceRun service({"--idle-timeout", "300", "--io-timeout", "300"});
    int idle = ConnectRaw();
    int unfinished = ConnectRaw();
    ASSERT_GE(idle, 0);
    ASSERT_GE(unfinished, 0);
    std::uint8_t half[] = {0, 0, 0x40, 0, 'P', 'B', 1, 2, 3}; // announces 4 MiB, sends 5 bytes
    ASSERT_EQ(wire::SendAll(unfinished, half, sizeof half), 0);
    EXPECT_TRUE(ClosedByService(idle, 5000));
    EXPECT_TRUE(ClosedByService(unfinished, 5000));
    EXPECT_TRUE(Eventually([&] {
        std::string log = ServiceLog();
        return log.find("closed an idle connection") != std::string::npos &&
               log.find("dropped a client that left a request unfinished") != std::string::npos;
    }));
    close(idle);
    close(unfinished);
    // The client library's connection closed while idle is made again by its next request.
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, ConnectionsOfOneUserAreCapped)
{
    ServiceRun service;
    ASSERT_EQ(ORSA_CLI_Ping(), kSuccess); // the library's connection, one of the user's
    std::vector<int> connections;
    for (int i = 0; i < 80; ++i) {
        int fd = ConnectRaw();
        ASSERT_GE(fd, 0);
        connections.push_back(fd);
    }
    // Connections are taken in the order they came: the last one is beyond the cap and closed at once.
    ASSERT_TRUE(ClosedByService(connections.back(), 5000));
    std::size_t refused = 0;
    for (int fd : connections)
        refused += ClosedByService(fd, 0) ? 1 : 0;
    EXPECT_EQ(refused, 80u + 1u - 64u);
    EXPECT_NE(ServiceLog().find("refused a connection: too many connections of one user"), std::string::npos);
    // The connections served before go on being served.
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
    for (int fd : connections)
        close(fd);
}

TEST_F(OrsaServiceTest, UnfinishedRequestsHoldBoundedMemory)
{
    ServiceRun service;
    // Ten requests of 3 MiB each left unfinished: the service keeps at most 16 MiB of them, dropping the client
    // that holds the most whenever there is more.
    std::vector<std::uint8_t> part(3u << 20, 'x');
    std::uint32_t announced = 4u << 20;
    for (int i = 0; i < 4; ++i)
        part[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(announced >> (8 * i));
    std::vector<int> connections;
    for (int i = 0; i < 10; ++i) {
        int fd = ConnectRaw();
        ASSERT_GE(fd, 0);
        connections.push_back(fd);
        (void)wire::SendAll(fd, part.data(), part.size());
    }
    ASSERT_TRUE(Eventually([&] {
        return ServiceLog().find("dropped the client holding most of the unfinished requests") != std::string::npos;
    }, 5000));
    std::size_t dropped = 0;
    for (int fd : connections)
        dropped += ClosedByService(fd, 500) ? 1 : 0;
    EXPECT_GE(dropped, 5u);
    for (int fd : connections)
        close(fd);
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, AFullDescriptorTableTurnsClientsAwayWithoutSpinning)
{
    ServiceRun service;
    rlimit few{24, 24};
    ASSERT_EQ(prlimit(service.Pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> connections;
    bool turnedAway = false;
    for (int i = 0; i < 40 && !turnedAway; ++i) {
        int fd = ConnectRaw();
        ASSERT_GE(fd, 0);
        connections.push_back(fd);
        turnedAway = ClosedByService(fd, 300);
    }
    EXPECT_TRUE(turnedAway) << "a client beyond the descriptor limit was left waiting";
    EXPECT_TRUE(Eventually(
        [&] { return ServiceLog().find("refused a connection: no descriptor left") != std::string::npos; }));
    // Another waiting client, and the service sleeps meanwhile.
    int waiting = ConnectRaw();
    long before = CpuTicks(service.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long used = CpuTicks(service.Pid()) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "the service spun while descriptors ran out";
    close(waiting);
    for (int fd : connections)
        close(fd);
    EXPECT_EQ(ORSA_CLI_Ping(), kSuccess);
}

TEST_F(OrsaServiceTest, TheServiceRefusesASocketFolderThatIsALinkOrAnotherUsers)
{
    namespace fs = std::filesystem;
    testsupport::TempDir elsewhere;
    fs::path victim = elsewhere.path() / "victim";
    fs::create_directories(victim);
    ASSERT_EQ(chmod(victim.c_str(), 0755), 0);
    std::ofstream(victim / "keep") << "kept";
    std::ofstream(victim / "orsa.sock") << "not a socket";
    fs::path folder = wire::SocketPath().parent_path();
    fs::create_directories(folder.parent_path());
    fs::create_symlink(victim, folder);

    std::string errors;
    EXPECT_EQ(RunToEnd({}, errors), 1);
    EXPECT_NE(errors.find("is a symbolic link or another user's"), std::string::npos) << errors;
    struct stat info {};
    ASSERT_EQ(stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(fs::exists(victim / "keep"));
    EXPECT_TRUE(fs::is_regular_file(victim / "orsa.sock"));

    if (geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make";
    fs::remove(folder);
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    errors.clear();
    EXPECT_EQ(RunToEnd({}, errors), 1);
    EXPECT_NE(errors.find("is a symbolic link or another user's"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(folder / "orsa.sock"));
}

} // namespace
