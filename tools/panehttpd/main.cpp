// panehttpd: runs the HTTP engine as a standalone server from an argument vector ("-root www -ports 0 ...")
// and prints its URL on standard output; SIGINT or SIGTERM stop it.
#include "os/winsock/Socket.h"
#include "server/HttpOptions.h"
#include "server/PaneHttp.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// "--help" anywhere: the usage on standard output, 0. Otherwise -1 when the command line is one the engine
// understands (option pairs of options it knows, then at most a configuration file), else the usage on standard
// error and 2: the engine would otherwise start with the option left out.
int CheckCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(server::HttpOptions::UsageText().c_str(), stdout);
            return 0;
        }
    }
    int next = 1;
    while (next < argc && argv[next][0] == '-') {
        if (next + 1 >= argc || !server::HttpOptions::Find(argv[next] + 1)) {
            std::fputs(server::HttpOptions::UsageText().c_str(), stderr);
            return 2;
        }
        next += 2;
    }
    if (argc - next > 1) {
        std::fputs(server::HttpOptions::UsageText().c_str(), stderr);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (int refused = CheckCommandLine(argc, argv); refused >= 0)
        return refused;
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
