// bench_spawn_rate: how many programs per second a bare posix_spawn-and-wait loop starts here, the ceiling
// for any CGI engine on this machine. Usage: bench_spawn_rate <program> [seconds]
#include "BenchArguments.h"
#include "os/kernel/Spawn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Counts spawn-and-wait cycles until `seconds` of steady-clock time have passed, then prints count
// over elapsed time; for example, 9000 starts in 3.0 s print 3000.
int main(int argc, char* argv[])
{
    const char* usage = "usage: bench_spawn_rate <program> [seconds]\n"
                        "Programs per second that a bare posix_spawn-and-wait loop starts, over `seconds` (default 3).\n";
    bench::RefuseOptions(argc, argv, usage);
    int seconds = 3;
    if (argc < 2 || argc > 3 || (argc > 2 && !bench::ReadWhole(argv[2], 1, seconds)))
        bench::ExitWithUsage(usage, false);
    // The child's descriptor 1 is mapped to /dev/null, so its output costs no terminal writes.
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto start = std::chrono::steady_clock::now();
    long count = 0;
    double elapsed = 0;
    // Elapsed time is checked only after a whole cycle, so the last one may overrun `seconds`; the
    // rate divides by the measured time instead.
    while (elapsed < seconds) {
        os::kernel::SpawnRequest request;
        request.program = argv[1];
        request.descriptors = {{1, devnull}};
        os::kernel::ChildProcess child;
        if (os::kernel::ChildProcess::Start(request, child) != 0) {
            std::perror("spawn");
            return 1;
        }
        // Waiting for each child before the next keeps a single child alive at a time.
        child.Wait(-1);
        ++count;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%.0f\n", count / elapsed);
    return 0;
}
