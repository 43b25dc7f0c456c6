/*
 * Registers the process with the platform's client service once for all helpers sharing it, and
 * sends mail commands to a product plugin. Each constructor counts itself in SharedRegistration,
 * the first may set up a log, and each calls InitProduct, which checks the module's signer,
 * registers the product (starting the service and retrying when allowed) and opens a context; the
 * last destructor undoes this through UninitProduct. SendMail2ProductPlugin packs a JSON request
 * into a message inside an envelope, sends it with the shared context, re-registers once if the
 * service has forgotten the product, and unpacks the answer's JSON. StartOrsaService brings the
 * service up within a time budget.
 */
#include "platform/OrsaCVClientHelper.h"

#include "channel/JsonWrapper.h"
#include "config/CheckSignAndSigner.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "diag/TraceKit.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/services/WinSvc.h"
#include "platform/File.h"
#include "platform/GenericLauncher.h"
#include "platform/Installation.h"
#include "platform/ORSA_DataHandleWrapper.h"
#include "platform/OrsaClientLibrary.h"
#include "platform/ParcelBufLibrary.h"
#include "platform/ServiceCVControl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

using diag::module::ClientHelper;

namespace {

// The name ID of both the request message and the envelope it travels in.
constexpr std::uint32_t kMessageName = 0x10014;
constexpr std::uint32_t kFieldJson = 0xE001F;       // ID_DATA_PRODUCTADAPTER_COMM_JSON_STRING
// Set to 1 or 0 from bFlag.
constexpr std::uint32_t kFieldFlag = 0xE001E;
// The sender's process and thread IDs go into the request beside the two selectors.
constexpr std::uint32_t kFieldProcessId = 0xE000E;
constexpr std::uint32_t kFieldThreadId = 0xE0020;
constexpr std::uint32_t kFieldSelector1 = 0xE0001;
constexpr std::uint32_t kFieldSelector2 = 0xE000F;
// In the request envelope this field holds the request's name ID; in the answer envelope it holds
// the field ID under which the answer message is found.
constexpr std::uint32_t kFieldPackerParam = 0xE001D; // ID_DATA_PRODUCTADAPTER_PACKER_PARAM
// An Int32 read from the answer envelope, which becomes the call's status.
constexpr std::uint32_t kFieldMailResult = 0xE001A;  // ID_DATA_PRODUCTADAPTER_COMM_MAILRESULT

// The process-wide registration.
struct SharedRegistration {
    RecursiveLock lock;
    // Counts live helpers. InitProduct refuses to run at zero, and UninitProduct acts only at
    // exactly one.
    std::uint32_t m_uiRefCnt = 0;
    // True from a successful InitProduct until UninitProduct, or until a send finds the product
    // unregistered.
    bool bInitialized = false;
    ORSA_CLI_PRODUCT_INFO product{};
    // The registration and context are filled by RegisterProduct and CreateContext and zeroed by
    // UninitProduct; SendMail2ProductPlugin copies the context into each command.
    ORSA_CLI_REGISTRATION registration{};
    ORSA_CLI_CONTEXT_RECORD context{};
};

SharedRegistration& Shared()
{
    // Never deleted, so the shared state is not destroyed at process exit while a helper's
    // destructor may still use it.
    static SharedRegistration* shared = new SharedRegistration; // used until the process's last helper is gone
    return *shared;
}

bool EventExists(const wchar_t* name)
{
    // Any failure to open, not only a missing event, counts as absent. The handle is closed at
    // once, since only the event's existence matters.
    HANDLE hEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    if (!hEvent)
        return false;
    CloseHandle(hEvent);
    return true;
}

std::wstring TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, and each byte is widened to one wide character.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    return std::wstring(folder.begin(), folder.end());
}

} // namespace

std::uint32_t OrsaCVClientHelper::ReferenceCount()
{
    std::lock_guard lock(Shared().lock);
    return Shared().m_uiRefCnt;
}

bool OrsaCVClientHelper::IsInitialized()
{
    std::lock_guard lock(Shared().lock);
    return Shared().bInitialized;
}

OrsaCVClientHelper::OrsaCVClientHelper(const std::wstring& wstrProductName)
{
    SharedRegistration& shared = Shared();
    {
        std::lock_guard lock(shared.lock);
        ++shared.m_uiRefCnt;
        diag::TraceKit& traceKit = diag::TraceKit::Instance();
        // Only the first helper sets up a log, and only when the application has no default log
        // yet.
        if (shared.m_uiRefCnt == 1 && !traceKit.DefaultHandle()) {
            std::wstring wstrFolder;
            // The log folder falls back from the installed folder to the temporary folder, then to
            // the current folder.
            if (ORSA_FAILED(CorvaneUtility::Installation::GetORSAInstalledFolder(wstrFolder, true)))
                wstrFolder = TemporaryFolder();
            if (wstrFolder.empty())
                wstrFolder = L"./";
            if (ORSA_LOG_HANDLE hLog = traceKit.ConstructServer(wstrFolder)) {
                m_bOwnsLog = true;
                std::wstring wstrDebug;
                // Log files go to the debug folder, or to the log folder itself when the debug
                // folder cannot be found.
                if (ORSA_FAILED(CorvaneUtility::Installation::GetORSADebugFolder(wstrDebug)))
                    wstrDebug = wstrFolder;
                (void)traceKit.SetLogFilePath(hLog, wstrDebug, L"Orsa");
            }
        }
    }
    // InitProduct runs with product ID 1 after the lock is released. Its status cannot leave a
    // constructor, so IsInitialized tells whether registration worked.
    PH_TRACE(ClientHelper, L"OrsaCVClientHelper::OrsaCVClientHelper");
    (void)InitProduct(1, wstrProductName);
}

OrsaCVClientHelper::~OrsaCVClientHelper()
{
    {
        // UninitProduct runs before the count drops, because it acts only when the count is
        // exactly one, that is, for the last helper. The braces end the trace before the log can
        // be destroyed below.
        PH_TRACE(ClientHelper, L"OrsaCVClientHelper::~OrsaCVClientHelper");
        (void)UninitProduct();
    }
    SharedRegistration& shared = Shared();
    std::lock_guard lock(shared.lock);
    --shared.m_uiRefCnt;
    // Only a log this helper made is destroyed: a log the application set up stays until the application ends it.
    if (shared.m_uiRefCnt == 0 && m_bOwnsLog) {
        diag::TraceKit& traceKit = diag::TraceKit::Instance();
        if (ORSA_LOG_HANDLE hLog = traceKit.DefaultHandle())
            traceKit.Destroy(hLog);
    }
}

ORSA_STATUS OrsaCVClientHelper::InitProduct(std::uint32_t uiProductID, const std::wstring& wstrProductName)
{
    PH_TRACE(ClientHelper, L"OrsaCVClientHelper::InitProduct");
    SharedRegistration& shared = Shared();
    std::lock_guard lock(shared.lock);
    // Zero means no helper holds the registration, so there is nothing to register for.
    if (shared.m_uiRefCnt == 0) {
        PH_LOG(ClientHelper, diag::kSevere) << L"reference count should not be zero or negative. m_uiRefCnt="
                                            << shared.m_uiRefCnt;
        return ORSA_E_FAIL;
    }
    if (shared.bInitialized) {
        PH_LOG(ClientHelper, diag::kWarning) << L"The Product helper is already initialized";
        // A repeat call leaves the existing registration and context in place.
        return ORSA_S_ALREADY_INITIALIZED;
    }

    std::wstring wstrModule;
    (void)CorvaneUtility::File::GetModuleFileName_UNC(wstrModule);
    PH_LOG(ClientHelper, diag::kTrace) << L"GetModuleFileName() filepath=" << wstrModule << L", length="
                                       << static_cast<std::uint32_t>(wstrModule.size());
    // The module file found above must pass the signer check before anything is registered.
    ORSA_STATUS status = CorvaneUtility::Configuration::CheckSignAndSigner(wstrModule);
    if (ORSA_FAILED(status)) {
        PH_LOG(ClientHelper, diag::kError) << L"CorvaneUtility::Configuration::CheckSignAndSigner() failed.";
        return status;
    }

    shared.product = ORSA_CLI_PRODUCT_INFO{};
    // The name is cut to 127 characters and widened one character at a time to char16_t, with
    // index 127 kept as the NUL; the zeroing above terminates shorter names. Example: a
    // 200-character name keeps its first 127 characters.
    std::size_t length = std::min<std::size_t>(wstrProductName.size(), 127);
    for (std::size_t i = 0; i < length; ++i)
        shared.product.szProductName[i] = static_cast<char16_t>(wstrProductName[i]);
    shared.product.szProductName[127] = u'\0';
    shared.product.uiProductID = uiProductID;
    shared.product.auiValues[0] = 1;
    shared.product.auiValues[1] = 6;
    shared.product.auiValues[2] = 1173;
    shared.product.auiValues[3] = 0;

    // Without m_bStartService a failed registration ends here. With it, the service is started and
    // registration is tried exactly once more.
    status = RegisterProduct(shared.product, shared.registration);
    if (ORSA_FAILED(status)) {
        PH_LOG(ClientHelper, diag::kError) << L"RegisterProductInfo fail, err=" << status;
        if (!m_bStartService)
            return status;
        status = StartOrsaService(_uiStartServiceTimeoutSec);
        if (ORSA_FAILED(status)) {
            PH_LOG(ClientHelper, diag::kError) << L"Failed to start orsa service. ret=" << status;
            return status;
        }
        status = RegisterProduct(shared.product, shared.registration);
        if (ORSA_FAILED(status)) {
            PH_LOG(ClientHelper, diag::kError)
                << L"After start orsa service success, RegisterProductInfo fail, err=" << status;
            return status;
        }
    }

    // A context failure logs the product off again, so no registration is left without a context.
    status = CreateContext(shared.registration, shared.context);
    if (ORSA_FAILED(status)) {
        PH_LOG(ClientHelper, diag::kError) << L"CreateContext fail, err=" << status;
        ORSA_STATUS logOff = LogOffProduct(shared.registration);
        PH_LOG(ClientHelper, diag::kTrace) << L"ProductLogoff, nRet=" << logOff;
        return status;
    }
    shared.bInitialized = true;
    return status;
}

ORSA_STATUS OrsaCVClientHelper::UninitProduct()
{
    PH_TRACE(ClientHelper, L"OrsaCVClientHelper::UninitProduct");
    SharedRegistration& shared = Shared();
    std::lock_guard lock(shared.lock);
    // Any count other than one means other helpers still use the registration, and success is
    // returned without touching it.
    if (shared.m_uiRefCnt != 1) {
        PH_LOG(ClientHelper, diag::kTrace) << L"There are another instances still been held, m_uiRefCnt="
                                           << shared.m_uiRefCnt - 1;
        return ORSA_SUCCESS;
    }
    if (!shared.bInitialized) {
        PH_LOG(ClientHelper, diag::kWarning) << L"The Product helper is not initialized";
        return ORSA_SUCCESS;
    }
    // LogOffProduct runs only after DestroyContext succeeds; the shared records are cleared and
    // bInitialized reset whatever the outcome.
    ORSA_STATUS status = DestroyContext(shared.context);
    if (ORSA_FAILED(status))
        PH_LOG(ClientHelper, diag::kError) << L"DestroyContext fail, err=" << status;
    else
        status = LogOffProduct(shared.registration);
    shared.context = ORSA_CLI_CONTEXT_RECORD{};
    shared.registration = ORSA_CLI_REGISTRATION{};
    shared.bInitialized = false;
    if (ORSA_FAILED(status))
        PH_LOG(ClientHelper, diag::kError) << L"UninitProduct fail, err=" << status;
    return status;
}

// One attempt through the client library, or kMissing when that library is absent.
ORSA_STATUS OrsaCVClientHelper::SendOnce(ORSA_CLI_COMMAND& command, ORSA_CLI_RESULT& result)
{
    const platform::OrsaClientLibrary::Entry* library = platform::OrsaClientLibrary::Get();
    if (!library)
        return platform::OrsaClientLibrary::kMissing;
    return library->executeCommand(&command, nullptr, &result);
}

ORSA_STATUS OrsaCVClientHelper::SendMail2ProductPlugin(std::uint32_t uiSelector1, std::uint32_t uiSelector2,
                                                       JsonWrapper& request, JsonWrapper& answer, bool bFlag)
{
    PH_TRACE(ClientHelper, L"OrsaCVClientHelper::SendMail2ProductPlugin");
    // A client library that did not pass the signer checks is never loaded, let alone called.
    if (!LibraryInitialized()) {
        PH_LOG(ClientHelper, diag::kError) << L"executing command failed, err=" << ORSA_E_CLIENT_NOT_INITIALIZED;
        return ORSA_E_CLIENT_NOT_INITIALIZED;
    }
    const platform::OrsaClientLibrary::Entry* library = platform::OrsaClientLibrary::Get();
    const platform::ParcelBufLibrary::Entry* parcel = platform::ParcelBufLibrary::Get();
    // Both the client library and the parcel library are needed; a missing one reports the client
    // library's kMissing.
    if (!library || !parcel) {
        PH_LOG(ClientHelper, diag::kError) << L"executing command failed, err=" << platform::OrsaClientLibrary::kMissing;
        return platform::OrsaClientLibrary::kMissing;
    }

    // 1. The request.
    ORSA_DataHandleWrapper message;
    ORSA_STATUS status = message.Create(kMessageName);
    std::wstring wstrRequest = request.ToJsonString();
    // An empty request adds no JSON field at all.
    if (!wstrRequest.empty())
        (void)message.PutWString(kFieldJson, wstrRequest);
    (void)message.PutInt32(kFieldFlag, bFlag ? 1 : 0);

    // 2. The envelope and the command.
    ORSA_DataHandleWrapper envelope;
    (void)envelope.Create(kMessageName);
    ORSA_CLI_COMMAND command{};
    // The command carries a byte copy of the shared context as it stands at this point.
    std::memcpy(command.context, &Shared().context, sizeof command.context);
    command.uiCommand = kCommandMail;
    command.uiOne = 1;
    // On failure the envelope is released here, and the request message by its destructor.
    status = library->generateTrackingId(command.szTrackingID, sizeof command.szTrackingID);
    if (ORSA_FAILED(status)) {
        PH_LOG(ClientHelper, diag::kError) << L"Cannot generate tracking ID, err=" << status;
        envelope.Reset();
        return status;
    }

    // 3. The request goes into the envelope, a copy of which the command carries.
    std::uint32_t uiRequestName = 0;
    (void)message.GetNameID(uiRequestName);
    (void)envelope.PutUInt32(kFieldPackerParam, uiRequestName);
    // The envelope's packer parameter, written just above, names the field that PutData files the
    // request under, which is the request's name ID. The IDs and selectors below must be put
    // before PutData, since the envelope stores a copy.
    DWORD dwProcessId = GetCurrentProcessId();
    DWORD dwThreadId = GetCurrentThreadId();
    (void)message.PutUInt32(kFieldProcessId, dwProcessId);
    (void)message.PutUInt32(kFieldThreadId, dwThreadId);
    (void)message.PutUInt32(kFieldSelector1, uiSelector1);
    (void)message.PutUInt32(kFieldSelector2, uiSelector2);
    (void)envelope.PutData(message);
    (void)parcel->duplicateDataHandle(envelope.Handle(), &command.hEnvelope);
    PH_LOG(ClientHelper, diag::kTrace) << L"SendMail2ProductPlugin from outer process, process id=" << dwProcessId
                                       << L", thread id=" << dwThreadId;

    // 4. The command; a service that does not know this product has it registered again, and sent once more.
    ORSA_CLI_RESULT result{};
    // The command owns its own duplicate of the envelope handle, released through the client
    // library after the last send; the envelope wrapper still holds its own handle.
    status = SendOnce(command, result);
    // Only this status triggers the retry, and only once. Clearing bInitialized lets InitProduct
    // register again under the same product ID, with kProductName as the name.
    if (status == ORSA_E_PRODUCT_NOT_REGISTERED) {
        std::uint32_t uiProductID = Shared().product.uiProductID;
        PH_LOG(ClientHelper, diag::kWarning)
            << L"not register yet. register this client helper to ORSA now. nProductID=" << uiProductID;
        // The first attempt's result is discarded before the retry.
        result = ORSA_CLI_RESULT{};
        {
            std::lock_guard lock(Shared().lock);
            Shared().bInitialized = false;
        }
        (void)InitProduct(uiProductID, kProductName);
        // The command goes again in the context the new registration opened; the old one is gone with the
        // service's memory of this product.
        std::memcpy(command.context, &Shared().context, sizeof command.context);
        status = SendOnce(command, result);
    }
    (void)library->destroyDataHandle(&command.hEnvelope);

    // 5. The answer envelope.
    if (ORSA_FAILED(status)) {
        // On failure no answer handle is read or released.
        PH_LOG(ClientHelper, diag::kError) << L"executing command failed, err=" << status;
    } else {
        // The answer is read through a shared handle that this wrapper releases on leaving scope;
        // result.hAnswer itself is destroyed separately below.
        ORSA_DataHandleWrapper answerEnvelope;
        (void)parcel->shareDataHandle(result.hAnswer, answerEnvelope.Receive());
        std::int32_t iMailResult = 0;
        if (ORSA_FAILED(answerEnvelope.GetInt32At(kFieldMailResult, 0, iMailResult))) {
            status = ORSA_E_INVALID_ARG;
            PH_LOG(ClientHelper, diag::kError) << L"get parameter ID_DATA_PRODUCTADAPTER_COMM_MAILRESULT failed";
        } else {
            // A readable mail result becomes the status, and the field-reading failures below
            // override it with ORSA_E_INVALID_ARG.
            status = static_cast<ORSA_STATUS>(iMailResult);
            std::uint32_t uiParamIndex = 0;
            if (ORSA_FAILED(answerEnvelope.GetUInt32At(kFieldPackerParam, 0, uiParamIndex))) {
                status = ORSA_E_INVALID_ARG;
                // Without a packer parameter, the answer message is looked for in field 0.
                uiParamIndex = 0;
                PH_LOG(ClientHelper, diag::kError) << L"get parameter ID_DATA_PRODUCTADAPTER_PACKER_PARAM failed";
            }
            ORSA_DataHandleWrapper answerMessage;
            if (ORSA_FAILED(answerEnvelope.GetDataAt(uiParamIndex, 0, answerMessage))) {
                status = ORSA_E_INVALID_ARG;
                PH_LOG(ClientHelper, diag::kError) << L"get parameter param_index failed, param_index="
                                                   << uiParamIndex;
            } else {
                // The answer message replaces the request, so the JSON read below comes from the
                // answer. If this step fails the status is already a failure, and no JSON is read.
                message = std::move(answerMessage);
            }
        }
        (void)library->destroyDataHandle(&result.hAnswer);
    }
    envelope.Reset();

    // 6. The answer's JSON.
    if (ORSA_SUCCEEDED(status)) {
        // Reached only when the mail result itself is a success.
        std::wstring wstrAnswer;
        ORSA_STATUS readStatus = message.GetWStringAt(kFieldJson, 0, wstrAnswer);
        if (ORSA_FAILED(readStatus)) {
            PH_LOG(ClientHelper, diag::kError) << L"get parameter ID_DATA_PRODUCTADAPTER_COMM_JSON_STRING failed, err="
                                               << readStatus;
            wstrAnswer.clear();
        }
        // An answer without JSON is left empty, not parsed.
        if (!wstrAnswer.empty()) {
            // A parse failure is only logged; the status returned stays the mail result.
            ORSA_STATUS parseStatus = answer.Parse(wstrAnswer);
            PH_LOG(ClientHelper, diag::kTrace) << L"after invoking ParseJsonString, ret=" << parseStatus;
        }
    }
    return status;
}

ORSA_STATUS OrsaCVClientHelper::StartOrsaService(std::uint32_t uiTimeoutSec)
{
    PH_TRACE(ClientHelper, L"OrsaCVClientHelper::StartOrsaService");
    // 1. Not while the platform is being uninstalled or updated.
    if (EventExists(kUninstallingEvent)) {
        PH_LOG(ClientHelper, diag::kWarning) << L"Forbid to automatically start orsa service due to uninstalling.";
        return ORSA_E_SERVICE_START_REFUSED;
    }
    if (EventExists(kPatchingEvent)) {
        PH_LOG(ClientHelper, diag::kWarning) << L"Forbid to automatically start orsa service due to updating.";
        return ORSA_E_SERVICE_START_REFUSED;
    }

    // 2. The budget.
    PH_LOG(ClientHelper, diag::kTrace) << L"Try to start orsa service."
                                       << diag::Pair(L"_uiStartServiceTimeoutSec", uiTimeoutSec);
    const ULONGLONG start = GetTickCount64();
    // Converts seconds to milliseconds in 64 bits. Example: 30 s gives 30000 ms; after 12000 ms
    // have elapsed, remaining() returns 18000, and it returns 0 once the budget is spent.
    const ULONGLONG budget = static_cast<ULONGLONG>(uiTimeoutSec) * 1000;
    auto remaining = [&]() -> DWORD {
        ULONGLONG elapsed = GetTickCount64() - start;
        return elapsed >= budget ? 0 : static_cast<DWORD>(budget - elapsed);
    };
    auto failed = [](ORSA_STATUS status) {
        PH_LOG(ClientHelper, diag::kError) << L"Failed to start orsa service. ret=" << status;
        return status;
    };

    // 3. The service's state.
    CorvaneUtility::Service::CVControl control(kServiceName);
    if (!control.Initialize()) {
        ORSA_STATUS status = ORSA_FROM_WIN32(control.GetLastError());
        PH_LOG(ClientHelper, diag::kError) << L"CorvaneUtility::Service::CVControl::Initialize() failed. ret="
                                           << status;
        return status;
    }
    DWORD dwState = 0;
    if (!control.QueryMyService(dwState)) {
        ORSA_STATUS status = ORSA_FROM_WIN32(control.GetLastError());
        PH_LOG(ClientHelper, diag::kError) << L"CorvaneUtility::Service::CVControl::QueryMyService() failed. ret="
                                           << status;
        return failed(status);
    }

    // 4. Started by someone else, or to be started here.
    if (dwState == SERVICE_RUNNING || dwState == SERVICE_START_PENDING)
        return ORSA_S_SERVICE_ALREADY_RUNNING;
    // A service already running or starting counts as started by someone else. Any state other
    // than stopped, such as a pending stop, is refused.
    if (dwState != SERVICE_STOPPED)
        return failed(ORSA_E_SERVICE_START_REFUSED);
    ORSA_STATUS status = CGenericLauncher::LaunchService();
    if (ORSA_FAILED(status)) {
        PH_LOG(ClientHelper, diag::kError) << L"CGenericLauncher::LaunchService() failed. ret=" << status;
        return failed(status);
    }

    // 5. Running, within what is left of the budget.
    DWORD dwCurrent = 0;
    // The wait gets what is left of the budget. A failure with time left reports the control's
    // Win32 error, and a failure with none left is a timeout.
    if (!control.WaitForServiceToReachState(SERVICE_RUNNING, remaining(), dwCurrent)) {
        if (remaining() > 0) {
            status = ORSA_FROM_WIN32(control.GetLastError());
            PH_LOG(ClientHelper, diag::kError)
                << L"CorvaneUtility::Service::CVControl::WaitForServiceToReachState() failed. ret=" << status
                << L", service status=" << dwCurrent;
            return failed(status);
        }
        PH_LOG(ClientHelper, diag::kError)
            << L"CorvaneUtility::Service::CVControl::WaitForServiceToReachState() failed due to timeout.";
        return failed(ORSA_E_SERVICE_START_TIMEOUT);
    }

    // 6. Ready: the service sets its event once it serves.
    PH_LOG(ClientHelper, diag::kPageEvent) << L"Wait for Corvane event.";
    for (;;) {
        // Probing with OpenEventW first means CreateEventW below opens the service's existing
        // event, rather than making a new one that nobody would set.
        if (HANDLE hProbe = OpenEventW(SYNCHRONIZE, FALSE, kStartSuccessEvent)) {
            CloseHandle(hProbe);
            HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, kStartSuccessEvent);
            // A handle that cannot be made counts as a failed wait. Any result other than
            // signalled, a timeout included, ends as ORSA_E_SERVICE_START_TIMEOUT.
            DWORD wait = hEvent ? WaitForSingleObject(hEvent, remaining()) : WAIT_FAILED;
            if (hEvent)
                CloseHandle(hEvent);
            if (wait == WAIT_OBJECT_0) {
                PH_LOG(ClientHelper, diag::kPageEvent) << L"Start orsa service success.";
                return ORSA_SUCCESS;
            }
            return failed(ORSA_E_SERVICE_START_TIMEOUT);
        }
        DWORD left = remaining();
        if (left == 0)
            break;
        // Polls at most once a second. Example: with 400 ms left it sleeps 400 ms, probes the
        // event once more, then finds no time left and gives up.
        Sleep(std::min<DWORD>(1000, left));
    }
    PH_LOG(ClientHelper, diag::kError) << L"Wait for Corvane start service event failed. ret="
                                       << ORSA_E_SERVICE_START_TIMEOUT;
    return failed(ORSA_E_SERVICE_START_TIMEOUT);
}
