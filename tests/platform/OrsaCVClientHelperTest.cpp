// The platform client helper against the real platform service: registration shared by every instance, the
// exclusion requests, the re-registration after the service forgot the product, the signer checks, and the
// start of the service with its time-out and forbidding events.

#include "PlatformServiceFixture.h"

#include "channel/JsonWrapper.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Synch.h"
#include "os/services/WinSvc.h"
#include "platform/OrsaCVClientHelper.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using platformtest::PlatformServiceFixture;

// Sends the exclusion request paneHost sends; gives the status and the plug-in's "RET".
ORSA_STATUS SendExclusion(OrsaCVClientHelper& helper, const wchar_t* command, std::uint32_t pid, std::uint32_t& ret)
{
    // The request carries the flow name and one ORSA command with a PID parameter. RET is read
    // from the answer even when the send fails, and an empty answer gives 0, as the no-service
    // case checks.
    JsonWrapper request;
    JsonWrapper answer;
    request[L"FLOW_NAME"] = L"Workflow_CfgBroker";
    request[L"FLOW_DATA"][L"ORSA"][0u][L"CMD"] = command;
    request[L"FLOW_DATA"][L"ORSA"][0u][L"PARAM"][L"PID"] = pid;
    ORSA_STATUS status = helper.SendMail2ProductPlugin(0x10002, 0x5044, request, answer, false);
    ret = answer[L"FLOW_DATA"][L"ORSA"][0u][L"RET"].GetUInt();
    return status;
}

// This check matches the name anywhere in the map, with no slash required before it.
bool LibraryMapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(name) != std::string::npos;
}

class OrsaCVClientHelperTest : public PlatformServiceFixture {};

TEST_F(OrsaCVClientHelperTest, InstancesShareOneRegistrationAndTheLastOneLogsOff)
{
    // The service is running before the helper is built, so construction itself registers the
    // product.
    StartService();
    auto first = std::make_unique<OrsaCVClientHelper>(OrsaCVClientHelper::kProductName);
    ASSERT_TRUE(OrsaCVClientHelper::IsInitialized());
    // A helper that registered reports the registered state rather than plain success.
    EXPECT_EQ(first->GetState(), ORSA_S_PRODUCT_REGISTERED);
    // A process excludes itself, as paneHost does.
    const std::uint32_t self = static_cast<std::uint32_t>(getpid());
    std::uint32_t ret = 0;
    EXPECT_EQ(SendExclusion(*first, L"OrsaSysAdapterAddExclusionPid", self, ret), ORSA_SUCCESS);
    EXPECT_EQ(ret, ORSA_SUCCESS);
    // The service's own log shows that the exclusion reached it exactly once.
    EXPECT_EQ(ServiceLogCount("exclusion added [pid=" + std::to_string(self) + "]"), 1u);

    // A second instance finds the registration and does not register again.
    auto second = std::make_unique<OrsaCVClientHelper>(OrsaCVClientHelper::kProductName);
    // The second instance only raises the shared reference count to 2; the service log still shows
    // a single registration, and the helper notes this at level 3.
    EXPECT_EQ(second->InitProduct(1, OrsaCVClientHelper::kProductName), ORSA_S_ALREADY_INITIALIZED);
    EXPECT_EQ(OrsaCVClientHelper::ReferenceCount(), 2u);
    EXPECT_EQ(ServiceLogCount("RegisterProductInfo ["), 1u);
    EXPECT_TRUE(HelperLogContains("The Product helper is already initialized", 3));

    // Its end leaves the registration to the first.
    second.reset();
    // With one instance left, the registration stays and nothing is logged off, so the first
    // instance can still send.
    EXPECT_TRUE(OrsaCVClientHelper::IsInitialized());
    EXPECT_EQ(ServiceLogCount("ProductLogOff ["), 0u);
    EXPECT_EQ(SendExclusion(*first, L"OrsaSysAdapterRemoveExclusionPid", self, ret), ORSA_SUCCESS);
    EXPECT_EQ(ret, ORSA_SUCCESS);

    first.reset();
    // The last instance ends the shared registration: the count falls to 0, and the service logs
    // one DestroyContext and one ProductLogOff.
    EXPECT_FALSE(OrsaCVClientHelper::IsInitialized());
    EXPECT_EQ(OrsaCVClientHelper::ReferenceCount(), 0u);
    EXPECT_EQ(ServiceLogCount("DestroyContext [status="), 1u);
    EXPECT_EQ(ServiceLogCount("ProductLogOff [status="), 1u);
}

TEST_F(OrsaCVClientHelperTest, AServiceThatForgotTheProductGetsItRegisteredAgainAndTheCommandTwice)
{
    StartService();
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    ASSERT_TRUE(OrsaCVClientHelper::IsInitialized());

    // A new service process knows no product: the first command is answered "not registered".
    StopService();
    // The counts are taken before the restart, so the differences below count only lines written
    // by the new service process.
    std::size_t executedBefore = ServiceLogCount("ExecuteCommand [");
    std::size_t registeredBefore = ServiceLogCount("RegisterProductInfo [");
    StartService();
    const std::uint32_t self = static_cast<std::uint32_t>(getpid());
    std::uint32_t ret = 0;
    EXPECT_EQ(SendExclusion(helper, L"OrsaSysAdapterAddExclusionPid", self, ret), ORSA_SUCCESS);
    EXPECT_EQ(ret, ORSA_SUCCESS);
    // Two ExecuteCommand lines and one new registration mean the helper sent the command, got a
    // not-registered answer, registered again and sent the command a second time, while the
    // exclusion itself was added once.
    EXPECT_EQ(ServiceLogCount("ExecuteCommand [") - executedBefore, 2u);
    EXPECT_EQ(ServiceLogCount("[registered=0]"), 1u);
    EXPECT_EQ(ServiceLogCount("RegisterProductInfo [") - registeredBefore, 1u);
    EXPECT_EQ(ServiceLogCount("exclusion added [pid=" + std::to_string(self) + "]"), 1u);
    EXPECT_TRUE(HelperLogContains("not register yet. register this client helper to ORSA now. nProductID=0x1", 3));
}

TEST_F(OrsaCVClientHelperTest, WithoutAServiceTheHelperFailsWithAStatus)
{
    // No StartService here: the helper is built with no service running, so its registration fails
    // and is logged at level 5.
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    EXPECT_FALSE(OrsaCVClientHelper::IsInitialized());
    std::uint32_t ret = 0;
    ORSA_STATUS status = SendExclusion(helper, L"OrsaSysAdapterAddExclusionPid", 5, ret);
    EXPECT_TRUE(ORSA_FAILED(status)) << std::hex << status;
    EXPECT_EQ(ret, 0u); // the answer is empty
    EXPECT_TRUE(HelperLogContains("RegisterProductInfo fail, err=", 5));
}

TEST_F(OrsaCVClientHelperTest, AClientLibraryWithABadSignatureIsNeverLoaded)
{
    StartService();
    // The installed client library is replaced by a copy whose signature does not match it.
    std::filesystem::path client = Layout().InstallFolder() / "orsaclient.so";
    std::filesystem::path built = std::filesystem::read_symlink(client);
    std::filesystem::remove(client);
    std::filesystem::copy_file(built, client);
    {
        std::ofstream tamper(client, std::ios::app | std::ios::binary);
        tamper << "tampered";
    }
    // The signature file is replaced with the one for the unchanged build, so it no longer matches
    // the altered copy.
    std::filesystem::remove(std::filesystem::path(client.string() + ".sig"));
    std::filesystem::copy_file(std::filesystem::path(built.string() + ".sig"),
                               std::filesystem::path(client.string() + ".sig"));

    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    // The library is rejected before it is ever mapped, and every later command fails with the
    // same status without reaching the service.
    EXPECT_EQ(helper.GetState(), ORSA_E_CLIENT_NOT_INITIALIZED);
    EXPECT_FALSE(helper.LibraryInitialized());
    EXPECT_FALSE(LibraryMapped("orsaclient.so"));
    EXPECT_TRUE(HelperLogContains(" <= client & signed => 0xe0ff0015"));
    std::uint32_t ret = 0;
    EXPECT_EQ(SendExclusion(helper, L"OrsaSysAdapterAddExclusionPid", 5, ret), ORSA_E_CLIENT_NOT_INITIALIZED);
    EXPECT_FALSE(LibraryMapped("orsaclient.so"));
    EXPECT_EQ(ServiceLogCount("RegisterProductInfo ["), 0u);
}

TEST_F(OrsaCVClientHelperTest, WithTheStartServiceFlagAFailedRegistrationStartsTheServiceAndRegisters)
{
    // Elevation is set first because starting the service depends on it, as the standard-user case
    // shows.
    SetElevated(true);
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName); // no service yet: not registered
    ASSERT_FALSE(OrsaCVClientHelper::IsInitialized());
    helper.SetStartService(true);
    // The start time-out is set directly on the field, in seconds.
    helper._uiStartServiceTimeoutSec = 20;
    // With the flag set, InitProduct handles the failed registration by starting the service and
    // then registering, and reports success.
    EXPECT_EQ(helper.InitProduct(1, OrsaCVClientHelper::kProductName), ORSA_SUCCESS);
    EXPECT_TRUE(OrsaCVClientHelper::IsInitialized());
    EXPECT_EQ(ServiceState(), SERVICE_RUNNING);
    EXPECT_TRUE(HelperLogContains("Start orsa service success.", 4));
    // Running now: asked again, the service is reported as already running.
    EXPECT_EQ(helper.StartOrsaService(5), ORSA_S_SERVICE_ALREADY_RUNNING);
}

TEST_F(OrsaCVClientHelperTest, StartingTheServiceIsRefusedWhileTheForbiddingEventsExist)
{
    SetElevated(true);
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    // Each named event is created and then closed before the next, so each refusal is caused by
    // that one event alone.
    for (const wchar_t* name : {OrsaCVClientHelper::kUninstallingEvent, OrsaCVClientHelper::kPatchingEvent}) {
        HANDLE forbid = CreateEventW(nullptr, TRUE, FALSE, name);
        ASSERT_NE(forbid, nullptr);
        EXPECT_EQ(helper.StartOrsaService(5), ORSA_E_SERVICE_START_REFUSED);
        CloseHandle(forbid);
    }
    EXPECT_TRUE(HelperLogContains("Forbid to automatically start orsa service due to uninstalling."));
    EXPECT_TRUE(HelperLogContains("Forbid to automatically start orsa service due to updating."));
    // Neither refusal started the service.
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
}

TEST_F(OrsaCVClientHelperTest, AServiceThatNeverBecomesReadyTimesOutWithinASecondOfTheBudget)
{
    // The service is defined with a flag that makes it run without ever signalling that it is
    // ready.
    DefineService(" --never-ready");
    SetElevated(true);
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    constexpr std::uint32_t kBudgetSec = 3;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(helper.StartOrsaService(kBudgetSec), ORSA_E_SERVICE_START_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The elapsed time must be at least the budget less 50 ms of clock slack, and no more than one
    // second over the budget.
    EXPECT_GE(elapsed.count(), kBudgetSec * 1000 - 50);
    EXPECT_LE(elapsed.count(), kBudgetSec * 1000 + 1000);
    EXPECT_EQ(ServiceState(), SERVICE_RUNNING); // it runs; it only never said it was ready
    EXPECT_TRUE(HelperLogContains("Wait for Corvane start service event failed. ret=0xe0e00023"));
}

TEST_F(OrsaCVClientHelperTest, AStandardUserCannotStartTheService)
{
    SetElevated(false);
    OrsaCVClientHelper helper(OrsaCVClientHelper::kProductName);
    // Without elevation the launch fails, and the helper reports ORSA_E_CLIENT_NOT_INITIALIZED
    // rather than a start error; the service stays stopped.
    EXPECT_EQ(helper.StartOrsaService(5), ORSA_E_CLIENT_NOT_INITIALIZED);
    EXPECT_TRUE(HelperLogContains("CGenericLauncher::LaunchService() failed. ret=0xe0110003"));
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
}

} // namespace
