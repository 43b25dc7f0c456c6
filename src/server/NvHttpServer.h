// NvHttpServer: CNvHttpServer, the process-wide content server that runs the HTTP engine on a thread of its
// own over the www folder, guards CGI programs with a per-process access token and publishes its URL.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"
#include "server/PaneHttp.h"

#include <boost/thread/thread.hpp>
#include <boost/thread/mutex.hpp>
#include <memory>
#include <string>

inline constexpr ORSA_STATUS ORSA_E_SERVER_NOT_RUNNING = 0xE0FF0005u;

// Only static members. The server thread (Run) owns every poll of the engine; Initialize and Uninitialize run
// on the application thread, SetEnvironmentVariables on the window manager client's thread. Every call into
// the engine happens under m_serverLock, held for at most one poll (200 ms). m_wstrServerURL and m_wstrGUID are
// written before any window exists and are read-only afterwards.
class CNvHttpServer {
public:
    static ORSA_STATUS Initialize(const std::wstring& wstrRoot, const std::wstring& wstrEnv);
    static void Run();
    static ORSA_STATUS SetEnvironmentVariables(const std::wstring& wstrEnv);
    static void Uninitialize();

    // Published state.
    static std::wstring m_wstrServerURL;
    static std::wstring m_wstrGUID;

    static constexpr int kStopWaitMs = 1;
    static constexpr int kPollMs = 200;

private:
    static HANDLE m_hStopEvent;
    static std::unique_ptr<boost::thread> m_pHttpThread;
    static std::wstring m_wstrPhyRootPath;
    static std::wstring m_wstrEnv;
    static panehttp_context* m_pServer;
    static boost::timed_mutex m_serverLock;
};
