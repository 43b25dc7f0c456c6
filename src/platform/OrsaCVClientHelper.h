// OrsaCVClientHelper: the window manager's registration as a product with the platform service, the relay of
// JSON requests to a product plug-in behind it, and the start of the service.
#pragma once

#include "orsa/orsaclient.h"
#include "platform/OrsaClientHelper.h"
#include "platform/OrsaStatus.h"
#include "platform/RecursiveLock.h"

#include <cstdint>
#include <string>

class JsonWrapper;

// Every instance shares one registration: the first registers and opens a context, later ones find it
// ("already initialized") and the last one to go logs the product off. The reference count, the initialised
// flag and the product, registration and context records are process-wide and guarded by one recursive lock,
// which the constructor, InitProduct, UninitProduct and the destructor take. SendMail2ProductPlugin may be
// called from any thread; it reads the context without the lock.
class OrsaCVClientHelper : public OrsaClientHelper {
public:
    static constexpr const wchar_t* kProductName = L"w90g3287k7.2.5o7b2a6h3";
    static constexpr std::uint32_t kCommandMail = 0x2051;
    static constexpr const wchar_t* kServiceName = L"Orsa";
    static constexpr const wchar_t* kStartSuccessEvent = L"Global\\EVENT_ID_CORVANE_OCLI_AUTO_START_ORSA_SUCCESS";
    static constexpr const wchar_t* kUninstallingEvent = L"Global\\EVENT_ID_CORVANE_OCLI_AUTO_START_ORSA_FORBIDDEN";
    static constexpr const wchar_t* kPatchingEvent = L"Global\\ORSA_PATCHING_RUNNING_EVENT";

    explicit OrsaCVClientHelper(const std::wstring& wstrProductName);
    ~OrsaCVClientHelper() override;

    ORSA_STATUS InitProduct(std::uint32_t uiProductID, const std::wstring& wstrProductName);
    ORSA_STATUS UninitProduct();
    // Sends `request` to the product plug-in chosen by the two selectors and parses its answer into `answer`.
    // The status is the plug-in's mail result, or the failure of the way there.
    ORSA_STATUS SendMail2ProductPlugin(std::uint32_t uiSelector1, std::uint32_t uiSelector2, JsonWrapper& request,
                                       JsonWrapper& answer, bool bFlag);
    ORSA_STATUS StartOrsaService(std::uint32_t uiTimeoutSec);

    // When set, a failed registration starts the service and registers again.
    void SetStartService(bool bStartService) { m_bStartService = bStartService; }
    std::uint32_t _uiStartServiceTimeoutSec = 30;

    // The process-wide registration, for those who watch it (tests, diagnostics).
    static std::uint32_t ReferenceCount();
    static bool IsInitialized();

private:
    ORSA_STATUS SendOnce(ORSA_CLI_COMMAND& command, ORSA_CLI_RESULT& result);

    bool m_bStartService = false;
    bool m_bOwnsLog = false;
};
