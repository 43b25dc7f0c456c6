/*
 * Runs the embedded HTTP engine for the whole process on one background thread. Initialize creates
 * the stop event, gets a fresh GUID to use as the CGI access token, settles the document root and
 * starts Run. Run builds the engine's argument vector, starts the engine, publishes
 * m_wstrServerURL from the bound port and then polls until the stop event is set.
 * SetEnvironmentVariables may replace the CGI environment at any time, and Uninitialize signals
 * the event and joins the thread. m_serverLock orders every engine call across these threads, and
 * m_pServer is null before Run's init and after its stop.
 */
#include "server/NvHttpServer.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/winsock/Socket.h"
#include "platform/Installation.h"
#include "server/SystemGuid.h"

#include <vector>

std::wstring CNvHttpServer::m_wstrServerURL;
std::wstring CNvHttpServer::m_wstrGUID;
HANDLE CNvHttpServer::m_hStopEvent = nullptr;
std::unique_ptr<boost::thread> CNvHttpServer::m_pHttpThread;
std::wstring CNvHttpServer::m_wstrPhyRootPath;
std::wstring CNvHttpServer::m_wstrEnv;
panehttp_context* CNvHttpServer::m_pServer = nullptr;
boost::timed_mutex CNvHttpServer::m_serverLock;

namespace {

using diag::Pair;
using Lock = boost::unique_lock<boost::timed_mutex>;

// Text in the ANSI code page; a value that does not convert cleanly is passed empty.
std::string Narrow(const std::wstring& text)
{
    bool ok = true;
    std::string narrow = os::kernel::WideToUtf8(text, &ok);
    return ok ? narrow : std::string();
}

// The access token guards every CGI program; the log keeps only enough of it to tell runs apart.
std::wstring Masked(const std::wstring& token)
{
    // Tokens of four characters or fewer log as "..." only; a 36-character GUID logs as its first
    // four characters followed by "...".
    return token.size() <= 4 ? std::wstring(L"...") : token.substr(0, 4) + L"...";
}

} // namespace

ORSA_STATUS CNvHttpServer::Initialize(const std::wstring& wstrRoot, const std::wstring& wstrEnv)
{
    PH_TRACE(diag::module::PaneHost, L"CNvHttpServer::Initialize");
    // The event is auto-reset and starts unsignaled, so one SetEvent ends the single wait in Run.
    // It is created before the thread starts, so Run never waits on a null handle.
    m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hStopEvent) {
        PH_LOG(diag::module::PaneHost, diag::kError) << L"CreateEventW(m_hStopEvent) GetLastError=" << GetLastError();
        return ORSA_E_FAIL;
    }
    m_wstrEnv = wstrEnv;

    // The GUID becomes the "-protect" value in Run; a failure here returns before any thread is
    // started.
    ORSA_STATUS status = CorvaneUtility::System::GetGUID(m_wstrGUID);
    if (ORSA_FAILED(status)) {
        PH_LOG(diag::module::PaneHost, diag::kError) << L"CorvaneUtility::System::GetGUID ORSA_STATUS=" << status;
        return status;
    }

    if (!wstrRoot.empty()) {
        m_wstrPhyRootPath = wstrRoot;
    } else {
        std::wstring folder;
        // A failed lookup is only logged. With an empty folder the root becomes just "www".
        status = CorvaneUtility::Installation::GetUiFrmwrkFolder(folder);
        if (ORSA_FAILED(status)) {
            PH_LOG(diag::module::PaneHost, diag::kError)
                << L"CorvaneUtility::Installation::GetUiFrmwrkFolder ORSA_STATUS=" << status;
        }
        // A slash is added only when missing, so "C:/App" and "C:/App/" both give "C:/App/www".
        if (!folder.empty() && folder.back() != L'/')
            folder += L'/';
        m_wstrPhyRootPath = folder + L"www";
    }

    PH_LOG(diag::module::PaneHost, diag::kTrace)
        << Pair(L"m_wstrPhyRootPath.c_str()", m_wstrPhyRootPath) << Pair(L"m_wstrEnv.c_str()", m_wstrEnv)
        << Pair(L"m_wstrGUID.c_str()", Masked(m_wstrGUID));

    try {
        // Starting a thread can throw; the catch leaves the pointer empty, and the check below
        // turns that into ORSA_E_FAIL.
        m_pHttpThread = std::make_unique<boost::thread>(&CNvHttpServer::Run);
    } catch (const std::exception&) {
        m_pHttpThread.reset();
    }
    if (!m_pHttpThread) {
        PH_LOG(diag::module::PaneHost, diag::kError) << L"m_pHttpThread is NULL.";
        return ORSA_E_FAIL;
    }
    return ORSA_SUCCESS;
}

void CNvHttpServer::Run()
{
    PH_TRACE(diag::module::PaneHost, L"CNvHttpServer::Run");
    // The shared strings are copied into narrow text once, on the server thread; text that fails
    // to convert gives an empty root or token.
    std::string root = Narrow(m_wstrPhyRootPath);
    std::string token = Narrow(m_wstrGUID);
    PH_LOG(diag::module::PaneHost, diag::kTrace)
        << Pair(L"m_wstrPhyRootPath.c_str()", m_wstrPhyRootPath) << Pair(L"m_wstrGUID.c_str()", Masked(m_wstrGUID));

    // "-ports 0" lets the system pick any free port, and the port is read back from the listeners
    // below. The array owns the text that argv points into, so it must outlive panehttp_init.
    std::string words[] = {"panehttp", "-ports", "0", "-cgi_ext", "exe", "-root", root, "-dir_list", "no", "-protect", token};
    std::vector<char*> argv;
    // data() on a non-const std::string gives the writable char* the C-style argv needs.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    {
        // The lock is held across init, port discovery and the first option, so
        // SetEnvironmentVariables sees either a null server or one that is fully set up.
        Lock lock(m_serverLock);
        m_pServer = panehttp_init(static_cast<int>(argv.size()), argv.data());
        if (!m_pServer) {
            PH_LOG(diag::module::PaneHost, diag::kError) << L"panehttp_init returns NULL.";
            return;
        }
        unsigned port = 0;
        // When several listeners exist, the last one that reports an endpoint sets the port; with
        // none, the port stays 0 and the URL ends in ":0".
        for (std::size_t i = 0; i < panehttp_listener_count(m_pServer); ++i) {
            os::winsock::Endpoint endpoint;
            if (!panehttp_listener(m_pServer, i)->LocalEndpoint(endpoint))
                continue;
            PH_LOG(diag::module::PaneHost, diag::kTrace) << Pair(L"listener", endpoint.address);
            port = endpoint.port;
        }
        m_wstrServerURL = L"http://127.0.0.1:" + std::to_wstring(port);
        PH_LOG(diag::module::PaneHost, diag::kTrace) << Pair(L"m_wstrServerURL.c_str()", m_wstrServerURL);
        // m_wstrEnv is read under the lock, so a value stored by SetEnvironmentVariables before
        // the engine existed is applied now.
        std::string env = Narrow(m_wstrEnv);
        (void)panehttp_set_option(m_pServer, "cgi_env", env.c_str());
    }

    bool stop = false;
    while (!stop) {
        // The 1 ms wait keeps most of each turn in panehttp_poll (up to 200 ms). The lock is taken
        // per turn, so other threads can get in between polls, and a stop is noticed within about
        // one poll.
        DWORD wait = WaitForSingleObject(m_hStopEvent, kStopWaitMs);
        if (wait == WAIT_OBJECT_0) {
            PH_LOG(diag::module::PaneHost, diag::kTrace) << L"m_hStopEvent is signaled.";
            stop = true;
        } else if (wait == WAIT_ABANDONED) {
            PH_LOG(diag::module::PaneHost, diag::kError) << L"Event Object should not enter WAIT_ABANDONED";
            stop = true;
        } else if (wait != WAIT_TIMEOUT) {
            PH_LOG(diag::module::PaneHost, diag::kError) << L"WaitForSingleObject GetLastError=" << GetLastError();
            stop = true;
        }
        // One last poll follows the stop signal.
        Lock lock(m_serverLock);
        panehttp_poll(m_pServer, kPollMs);
    }

    // The engine is freed and m_pServer nulled under the lock, so a later SetEnvironmentVariables
    // returns ORSA_E_SERVER_NOT_RUNNING instead of using a freed context.
    Lock lock(m_serverLock);
    panehttp_stop(m_pServer);
    m_pServer = nullptr;
}

ORSA_STATUS CNvHttpServer::SetEnvironmentVariables(const std::wstring& wstrEnv)
{
    PH_TRACE(diag::module::PaneHost, L"CNvHttpServer::SetEnvironmentVariables");
    Lock lock(m_serverLock);
    PH_LOG(diag::module::PaneHost, diag::kTrace) << Pair(L"wstrEnv.c_str()", wstrEnv);
    // The value is stored even when no engine is running yet, so Run applies it when it starts.
    m_wstrEnv = wstrEnv;
    std::string env = Narrow(wstrEnv);
    if (!m_pServer) {
        PH_LOG(diag::module::PaneHost, diag::kError) << L"Http Server Handle is NULL.";
        return ORSA_E_SERVER_NOT_RUNNING;
    }
    // The engine's result is only logged; the method reports success whatever it is.
    int iRet = panehttp_set_option(m_pServer, "cgi_env", env.c_str());
    PH_LOG(diag::module::PaneHost, diag::kTrace) << L"panehttp_set_option" << Pair(L"iRet", iRet);
    return ORSA_SUCCESS;
}

void CNvHttpServer::Uninitialize()
{
    PH_TRACE(diag::module::PaneHost, L"CNvHttpServer::Uninitialize");
    // The null check covers an Initialize that failed before the event existed; SetEvent wakes Run
    // out of its wait loop.
    if (m_hStopEvent && !SetEvent(m_hStopEvent)) {
        PH_LOG(diag::module::PaneHost, diag::kError) << L"SetEvent GetLastError=" << GetLastError();
    }
    // Joining waits for Run's final poll and stop. The reset makes a second Uninitialize do
    // nothing.
    if (m_pHttpThread) {
        m_pHttpThread->join();
        m_pHttpThread.reset();
    }
}
