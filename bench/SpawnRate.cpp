// bench_spawn_rate: how many programs per second a bare posix_spawn-and-wait loop starts here, the ceiling
// for any CGI engine on this machine. Usage: bench_spawn_rate <program> [seconds]
#include "os/kernel/Spawn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_spawn_rate <program> [seconds]\n");
        return 2;
    }
    double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto start = std::chrono::steady_clock::now();
    long count = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        os::kernel::SpawnRequest request;
        request.program = argv[1];
        request.descriptors = {{1, devnull}};
        os::kernel::ChildProcess child;
        if (os::kernel::ChildProcess::Start(request, child) != 0) {
            std::perror("spawn");
            return 1;
        }
        child.Wait(-1);
        ++count;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%.0f\n", count / elapsed);
    return 0;
}
