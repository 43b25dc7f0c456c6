// bench_content_server: runs the content server (CNvHttpServer: the engine on its own thread, the 1 ms
// stop-event wait and the 200 ms polls under the server lock) over a given www folder, so that
// bench/http_bench measures the engine the way the program runs it. Prints the server URL and the access
// token on two lines; SIGINT or SIGTERM stop it. Usage: bench_content_server <www folder>
#include "BenchArguments.h"
#include "os/kernel/Text.h"
#include "server/NvHttpServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const char* usage = "usage: bench_content_server <www folder>\n"
                        "Runs the content server over the folder; prints its URL and access token on two lines.\n"
                        "SIGINT or SIGTERM stop it.\n";
    bench::RefuseOptions(argc, argv, usage);
    if (argc != 2)
        bench::ExitWithUsage(usage, false);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (CNvHttpServer::Initialize(os::kernel::Utf8ToWide(argv[1]), L"LANG=EN-US") != ORSA_SUCCESS) {
        std::fprintf(stderr, "bench_content_server: the content server did not start\n");
        return 1;
    }
    // An accepted option change shows that the engine runs and its URL is published (both under the lock).
    bool running = false;
    for (int i = 0; i < 500 && !running; ++i) {
        running = CNvHttpServer::SetEnvironmentVariables(L"LANG=EN-US") == ORSA_SUCCESS;
        if (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!running) {
        std::fprintf(stderr, "bench_content_server: the engine did not start\n");
        CNvHttpServer::Uninitialize();
        return 1;
    }
    std::printf("%s\n%s\n", os::kernel::WideToUtf8(CNvHttpServer::m_wstrServerURL).c_str(),
                os::kernel::WideToUtf8(CNvHttpServer::m_wstrGUID).c_str());
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CNvHttpServer::Uninitialize();
    return 0;
}
