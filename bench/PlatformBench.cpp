// platform_bench: requests per second through the platform client helper to the platform service and back
// (SendMail2ProductPlugin with an exclusion request, one connection), beside the service's own empty round trip
// through the client library and a bare round trip of a frame of the same size over the same kind of socket
// (a Unix stream socket to an echoing thread). Runs in a fresh host root of its own.
//
//   platform_bench [requests]

#include "channel/JsonWrapper.h"
#include "BenchArguments.h"
#include "orsa/orsaclient.h"
#include "os/kernel/Module.h"
#include "os/kernel/Spawn.h"
#include "os/kernel/Text.h"
#include "platform/OrsaCVClientHelper.h"
#include "support/BuildSigner.h"
#include "support/Eventually.h"
#include "support/ScopedHostRoot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double PerSecond(int count, Clock::duration elapsed)
{
    // Converts the duration to seconds as a double: for example, 20000 round trips in 2.5 s gives
    // 8000.
    return count / std::chrono::duration<double>(elapsed).count();
}

// A frame of `size` bytes to an echoing thread and back, `count` times.
double BareRoundTrips(int count, std::size_t size)
{
    int pair[2];
    // If the pair cannot be created, the rate reported is 0.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The echo side reads exactly one whole frame, looping because a stream recv can return part
    // of it, then sends the frame back. It stops early on end of file or error. MSG_NOSIGNAL turns
    // a closed peer into an error return instead of SIGPIPE.
    std::thread echo([fd = pair[1], size, count] {
        std::vector<char> buffer(size);
        for (int i = 0; i < count; ++i) {
            std::size_t got = 0;
            while (got < size) {
                ssize_t n = recv(fd, buffer.data() + got, size - got, 0);
                if (n <= 0)
                    return;
                got += static_cast<std::size_t>(n);
            }
            if (send(fd, buffer.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
                return;
        }
    });
    std::vector<char> frame(size, 'x');
    // Timing starts after the echo thread and frame exist, so only the round trips are measured.
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        send(pair[0], frame.data(), size, MSG_NOSIGNAL);
        std::size_t got = 0;
        // The frame buffer is reused to receive the echo, and a partial read loops until all size
        // bytes are back.
        while (got < size) {
            ssize_t n = recv(pair[0], frame.data() + got, size - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    auto elapsed = Clock::now() - start;
    // The join comes before the closes, so the echo thread's descriptor stays open for as long as
    // it runs.
    echo.join();
    close(pair[0]);
    close(pair[1]);
    return PerSecond(count, elapsed);
}

} // namespace

int main(int argc, char** argv)
{
    int count = 20000;
    // count keeps 20000 unless ReadCounts takes a value from the arguments.
    bench::ReadCounts(argc, argv,
                      "usage: platform_bench [requests]\n"
                      "Requests per second through the platform client helper to the platform service (started in a\n"
                      "fresh host root of its own), beside the client library's empty round trip and a bare socket\n"
                      "round trip; each measured over `requests` round trips (default 20000).\n",
                      {{&count}});
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    if (::testing::AssertionResult accepted = testsupport::AcceptBuildSigner(PANEHOST_SIGNING_PUBLIC_KEY); !accepted) {
        std::fprintf(stderr, "platform_bench: %s\n", accepted.message());
        return 1;
    }
    SetDllDirectoryW(root.Layout().InstallFolder().wstring().c_str());

    os::kernel::SpawnRequest request;
    // Without PANEHOST_BIN, the service is looked for next to this executable. For example,
    // /build/bin/platform_bench gives /build/bin/orsa. readlink does not add a NUL, so only n
    // bytes are used.
    request.program = std::string(std::getenv("PANEHOST_BIN") ? std::getenv("PANEHOST_BIN") : ".") + "/orsa";
    if (!std::getenv("PANEHOST_BIN")) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
        request.program = path.substr(0, path.find_last_of('/')) + "/orsa";
    }
    // The first argument is the program path itself.
    request.arguments = {request.program};
    os::kernel::ChildProcess service;
    if (os::kernel::ChildProcess::Start(request, service) != 0) {
        std::fprintf(stderr, "platform_bench: cannot start %s\n", request.program.c_str());
        return 1;
    }
    // Lower the service's and this process's logging to errors, so the figures measure the transport.
    {
        // The inner scope closes the stream, so the file is complete on disk before the helper is
        // created.
        std::ofstream levels(root.Layout().DebugFolder() / "tracelevels.conf");
        levels << "*=5\n";
    }

    int result = 0;
    {
        OrsaCVClientHelper* helper = nullptr;
        // Eventually retries this lambda. Each attempt deletes the previous helper before building
        // a new one, so only the last one survives; on the first pass helper is null and the
        // delete does nothing.
        bool registered = testsupport::Eventually([&] {
            delete helper;
            helper = new OrsaCVClientHelper(OrsaCVClientHelper::kProductName);
            return OrsaCVClientHelper::IsInitialized();
        });
        if (!registered) {
            std::fprintf(stderr, "platform_bench: the helper did not register\n");
            delete helper;
            service.Kill();
            return 1;
        }
        // The request is built once and sent unchanged on every iteration. It carries this
        // process's pid.
        JsonWrapper add;
        add[L"FLOW_NAME"] = L"Workflow_CfgBroker";
        add[L"FLOW_DATA"][L"ORSA"][0u][L"CMD"] = L"OrsaSysAdapterAddExclusionPid";
        add[L"FLOW_DATA"][L"ORSA"][0u][L"PARAM"][L"PID"] = static_cast<std::uint32_t>(getpid());
        int failures = 0;
        auto start = Clock::now();
        // A failed request is counted and the loop goes on, so helperRate includes failed round
        // trips.
        for (int i = 0; i < count; ++i) {
            JsonWrapper answer;
            if (ORSA_FAILED(helper->SendMail2ProductPlugin(0x10002, 0x5044, add, answer, false)))
                ++failures;
        }
        double helperRate = PerSecond(count, Clock::now() - start);

        using PingProc = ORSA_STATUS (*)();
        // The client library the helper loaded, looked up again without loading anything.
        std::string client = os::kernel::WideToUtf8(os::kernel::ResolveLibraryPath(L"orsaclient.dll"));
        // RTLD_NOLOAD returns a handle only if the library is already loaded. If it is not, ping
        // stays null, the ping loop is skipped and pingRate stays 0.
        void* library = dlopen(client.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto ping = library ? reinterpret_cast<PingProc>(dlsym(library, "ORSA_CLI_Ping")) : nullptr;
        double pingRate = 0;
        if (ping) {
            start = Clock::now();
            for (int i = 0; i < count; ++i)
                ping();
            pingRate = PerSecond(count, Clock::now() - start);
        }
        // Drops the reference this dlopen added; the helper's own load is unaffected.
        if (library)
            dlclose(library);
        // 600 bytes matches the frame size named in the printed label.
        double bareRate = BareRoundTrips(count, 600);

        std::printf("requests=%d failures=%d\n", count, failures);
        std::printf("helper SendMail2ProductPlugin round trips/s: %.0f\n", helperRate);
        std::printf("client library empty request (ping) round trips/s: %.0f\n", pingRate);
        std::printf("bare unix stream socket round trips/s (600-byte frame, echo thread): %.0f\n", bareRate);
        // The exit status is 1 if any helper request failed, even though all three rates are still
        // printed.
        result = failures == 0 ? 0 : 1;
        delete helper;
    }
    service.Kill();
    service.Wait(10000);
    return result;
}
