// panehttpd: runs the HTTP engine as a standalone server from an argument vector ("-root www -ports 0 ...")
// and prints its URL on standard output; SIGINT or SIGTERM stop it.
#include "os/winsock/Socket.h"
#include "server/PaneHttp.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    panehttp_context* context = panehttp_init(argc, argv);
    if (!context) {
        std::fprintf(stderr, "panehttpd: the engine did not start\n");
        return 1;
    }
    unsigned port = 0;
    for (std::size_t i = 0; i < panehttp_listener_count(context); ++i) {
        os::winsock::Endpoint endpoint;
        if (panehttp_listener(context, i)->LocalEndpoint(endpoint))
            port = endpoint.port;
    }
    std::printf("http://127.0.0.1:%u\n", port);
    std::fflush(stdout);
    while (!g_stop)
        panehttp_poll(context, 200);
    panehttp_stop(context);
    return 0;
}
