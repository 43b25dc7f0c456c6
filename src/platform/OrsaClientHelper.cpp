/*
 * Implements OrsaClientHelper. The constructor checks the signer of this program and then of the
 * client library, and only after both pass does it load the library, initialise it with the
 * UniqueText and Encrypt callbacks and take a tracking ID. The destructor waits for the library's
 * ending and uninitialises it. In between, RegisterProduct, LogOffProduct, CreateContext and
 * DestroyContext validate the caller's records and the helper's state before forwarding each to
 * its library entry. m_state carries the library's answers from step to step, and a refusal writes
 * a failure into it.
 */
#include "platform/OrsaClientHelper.h"

#include "config/CheckSignAndSigner.h"
#include "config/OrsaDataCrypto.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Module.h"
#include "os/kernel/Process.h"
#include "os/kernel/Thread.h"
#include "platform/FunctionLoader.h"
#include "platform/OrsaClientLibrary.h"

#include <cstring>
#include <string>

using diag::module::ClientHelper;

namespace {

// The only identifier length the library steps accept; the record fields are larger, so the NUL
// must come at exactly this position.
constexpr std::size_t kIdLength = 36;

// True only when exactly 36 characters come before a NUL found within capacity. A 35-character ID
// fails, and so does a 40-byte field with no NUL, since strnlen then returns 40.
bool HasIdentifier(const char* field, std::size_t capacity)
{
    return strnlen(field, capacity) == kIdLength;
}

} // namespace

OrsaClientHelper::OrsaClientHelper()
{
    PH_TRACE(ClientHelper, L"OrsaClientHelper::OrsaClientHelper");
    CorvaneUtility::FunctionLoader setupInfo;
    using IsAdministratorProc = int (*)();
    // IsAdministrator is looked up in setupinfo.dll at run time; when the DLL or the export is
    // missing, m_bAdministrator keeps its false default and construction goes on.
    if (auto isAdministrator =
            reinterpret_cast<IsAdministratorProc>(setupInfo.getFunctionPtr(L"setupinfo.dll", "IsAdministrator")))
        m_bAdministrator = isAdministrator() != 0;

    wchar_t szModule[MAX_PATH + 1] = {};
    DWORD dwLength = GetModuleFileNameW(nullptr, szModule, MAX_PATH + 1);
    std::wstring wstrModule(szModule, dwLength);
    // The main module's own path is checked first. Any failure from here on leaves the library
    // unloaded, m_bLibraryInitialized false and m_state at ORSA_E_CLIENT_NOT_INITIALIZED, so every
    // later library step refuses.
    ORSA_STATUS status = CorvaneUtility::Configuration::CheckSignAndSigner(wstrModule);
    PH_LOG(ClientHelper, diag::kTrace) << L"Main module: " << wstrModule << L" " << status;
    if (ORSA_FAILED(status))
        return;

    // The client library is checked where loading would find it, before any of its code runs.
    std::wstring wstrClient = platform::OrsaClientLibrary::Locate();
    // An empty path, meaning the library was found nowhere, counts as a failed signer check, so
    // Get, which loads the file, is never reached.
    status = wstrClient.empty() ? CorvaneUtility::Configuration::kSignerCheckFailed
                                : CorvaneUtility::Configuration::CheckSignAndSigner(wstrClient);
    const platform::OrsaClientLibrary::Entry* library = nullptr;
    if (ORSA_SUCCEEDED(status)) {
        // Only now is the library loaded. Its own reported path is then checked a second time, so
        // the file actually loaded must pass as well, not just the one Locate found.
        library = platform::OrsaClientLibrary::Get();
        wchar_t szClient[MAX_PATH + 1] = {};
        if (!library || ORSA_FAILED(library->getClientPath(szClient, MAX_PATH + 1))) {
            status = CorvaneUtility::Configuration::kSignerCheckFailed;
        } else {
            wstrClient = szClient;
            status = CorvaneUtility::Configuration::CheckSignAndSigner(wstrClient);
        }
    }
    PH_LOG(ClientHelper, diag::kTrace) << wstrClient << L" <= client & signed => " << status;
    // library is still null when the first check failed, so both tests are needed before it is
    // used below.
    if (ORSA_FAILED(status) || !library)
        return;

    // The flag is set whatever initWithPrepare returns, so the destructor still waits and
    // uninitialises. The returned status becomes the starting state that StateIsReady and
    // RegisterProduct test.
    m_state = library->initWithPrepare(&OrsaClientHelper::UniqueText, &OrsaClientHelper::Encrypt, nullptr, 0);
    m_bLibraryInitialized = true;
    (void)library->generateTrackingId(m_szTrackingID, sizeof m_szTrackingID);
}

OrsaClientHelper::~OrsaClientHelper()
{
    PH_TRACE(ClientHelper, L"OrsaClientHelper::~OrsaClientHelper");
    // Only a helper that initialised the library ends it. It first waits on its own tracking ID,
    // then uninitialises even if the wait failed, and keeps unInit's status in m_state.
    if (!m_bLibraryInitialized)
        return;
    const platform::OrsaClientLibrary::Entry* library = platform::OrsaClientLibrary::Get();
    if (!library)
        return;
    ORSA_STATUS status = library->clientWaitEnding(m_szTrackingID);
    if (ORSA_FAILED(status))
        PH_LOG(ClientHelper, diag::kError) << L"Wait ending fail " << status;
    m_state = library->unInit();
}

const platform::OrsaClientLibrary::Entry* OrsaClientHelper::InitializedLibrary() const
{
    return m_bLibraryInitialized ? platform::OrsaClientLibrary::Get() : nullptr;
}

bool OrsaClientHelper::StateIsReady() const
{
    // These are the three states in which log-off and the context steps may go on: client ready
    // (two codes) or product registered.
    return m_state == ORSA_S_CLIENT_READY || m_state == ORSA_S_CLIENT_READY2 || m_state == ORSA_S_PRODUCT_REGISTERED;
}

ORSA_STATUS OrsaClientHelper::RegisterProduct(const ORSA_CLI_PRODUCT_INFO& product, ORSA_CLI_REGISTRATION& registration)
{
    if (product.szProductName[0] == u'\0')
        return ORSA_E_INVALID_ARG;
    // Any failure state blocks registration before the library is called, including one written by
    // an earlier refusal in the steps below.
    if (ORSA_FAILED(m_state))
        return ORSA_E_CLIENT_NOT_INITIALIZED;
    const platform::OrsaClientLibrary::Entry* library = InitializedLibrary();
    ORSA_STATUS status = library ? library->registerProductInfo(&product, &registration)
                                 : platform::OrsaClientLibrary::kMissing;
    PH_LOG(ClientHelper, diag::kTrace) << L"RegisterProductInfo" << diag::Pair(L"nRet", status);
    if (ORSA_SUCCEEDED(status))
        m_state = ORSA_S_PRODUCT_REGISTERED;
    // The ID is copied whether or not registration succeeded, so the record always leaves with
    // this helper's tracking ID.
    std::memcpy(registration.szTrackingID, m_szTrackingID, sizeof registration.szTrackingID);
    return status;
}

ORSA_STATUS OrsaClientHelper::LogOffProduct(const ORSA_CLI_REGISTRATION& registration)
{
    // A refusal stores ORSA_E_CLIENT_NOT_READY, which is a failure, so RegisterProduct also
    // refuses afterwards.
    if (!StateIsReady())
        return m_state = ORSA_E_CLIENT_NOT_READY;
    if (!HasIdentifier(registration.szRegistrationID, sizeof registration.szRegistrationID))
        return ORSA_E_INVALID_ARG;
    const platform::OrsaClientLibrary::Entry* library = InitializedLibrary();
    ORSA_STATUS status = library ? library->productLogOff(&registration) : platform::OrsaClientLibrary::kMissing;
    PH_LOG(ClientHelper, diag::kTrace) << L"ProductLogoff" << diag::Pair(L"nRet", status);
    return status;
}

ORSA_STATUS OrsaClientHelper::CreateContext(const ORSA_CLI_REGISTRATION& registration, ORSA_CLI_CONTEXT_RECORD& context)
{
    if (!StateIsReady())
        return m_state = ORSA_E_CLIENT_NOT_READY;
    if (!HasIdentifier(registration.szRegistrationID, sizeof registration.szRegistrationID))
        return ORSA_E_INVALID_ARG;
    const platform::OrsaClientLibrary::Entry* library = InitializedLibrary();
    ORSA_STATUS status =
        library ? library->createContext(&registration, &context) : platform::OrsaClientLibrary::kMissing;
    PH_LOG(ClientHelper, diag::kTrace) << L"createcontext" << diag::Pair(L"nRet", status);
    return status;
}

ORSA_STATUS OrsaClientHelper::DestroyContext(const ORSA_CLI_CONTEXT_RECORD& context)
{
    if (!StateIsReady())
        return m_state = ORSA_E_CLIENT_NOT_READY;
    if (!HasIdentifier(context.szContextID, sizeof context.szContextID) ||
        !HasIdentifier(context.szSessionID, sizeof context.szSessionID))
        return ORSA_E_INVALID_ARG;
    // Besides the two 36-character IDs, a context is destroyed only when its ID starts with the
    // eight characters "00000003"; any other prefix returns ORSA_E_INVALID_CONTEXT without calling
    // the library.
    if (std::strncmp(context.szContextID, "00000003", 8) != 0)
        return ORSA_E_INVALID_CONTEXT;
    const platform::OrsaClientLibrary::Entry* library = InitializedLibrary();
    ORSA_STATUS status = library ? library->destroyContext(&context) : platform::OrsaClientLibrary::kMissing;
    PH_LOG(ClientHelper, diag::kTrace) << L"DestroyContext" << diag::Pair(L"nRet", status);
    return status;
}

// Fills n-1 bytes by cycling through the decimal FILETIME ticks, process ID and thread ID written
// end to end, then ends with a NUL. For n = 5 the buffer holds the text's first four characters
// and a NUL; for n = 1 it holds only the NUL. A null buffer or n = 0 leaves the buffer untouched.
void OrsaClientHelper::UniqueText(uint8_t* buffer, uint32_t n)
{
    if (!buffer || n == 0)
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    std::string text = std::to_string(ticks) + std::to_string(GetCurrentProcessId()) +
                       std::to_string(GetCurrentThreadId());
    for (uint32_t i = 0; i + 1 < n; ++i)
        buffer[i] = static_cast<uint8_t>(text[i % text.size()]);
    buffer[n - 1] = 0;
}

// Passes every argument unchanged to OrsaDataCrypto::EncryptCallback and returns its status.
ORSA_STATUS OrsaClientHelper::Encrypt(const char* passPhrase, const uint8_t* bytes, uint32_t length, uint8_t* output,
                                      uint32_t capacity, uint32_t* outputLength)
{
    return CorvaneUtility::Configuration::OrsaDataCrypto::EncryptCallback(passPhrase, bytes, length, output, capacity,
                                                                         outputLength);
}
