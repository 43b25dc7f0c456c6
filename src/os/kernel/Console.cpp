#include "os/kernel/Console.h"

#include "os/kernel/LastError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Process-wide, as the console's handler list is on Windows. The signal handler only writes the signal number
// into the pipe (write is async-signal-safe); the dispatcher thread reads it and runs the handlers.
struct ConsoleState {
    std::mutex lock;
    std::vector<PHANDLER_ROUTINE> handlers;
    bool ignoreCtrlC = false;
    bool installed = false;
    int pipeRead = -1;
    int pipeWrite = -1;
};

ConsoleState& State()
{
    static ConsoleState* state = new ConsoleState(); // never destroyed: the dispatcher outlives main's return
    return *state;
}

// Written once before the signal handlers are installed, read only by them.
int g_signalPipe = -1;

void OnSignal(int signal)
{
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe drops the request; hundreds of unhandled stop requests in a row carry nothing more.
    [[maybe_unused]] ssize_t written = write(g_signalPipe, &byte, 1);
    errno = saved;
}

DWORD CtrlTypeOf(int signal)
{
    return signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
}

void Dispatch(int signal)
{
    std::vector<PHANDLER_ROUTINE> handlers;
    bool ignore = false;
    {
        ConsoleState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        handlers = state.handlers;
        ignore = signal == SIGINT && state.ignoreCtrlC;
    }
    if (ignore)
        return;
    DWORD type = CtrlTypeOf(signal);
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if ((*it)(type))
            return;
    }
    // Nobody took the request: the default action ends the process, as the default handler does on Windows.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    kill(getpid(), signal);
}

void DispatcherMain(int pipeRead)
{
    pthread_setname_np(pthread_self(), "console-ctrl");
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = read(pipeRead, &byte, 1);
        if (got == 1) {
            Dispatch(byte);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
}

// Called with the state lock held.
bool InstallLocked(ConsoleState& state)
{
    if (state.installed)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        os::kernel::SetLastErrorFromErrno();
        return false;
    }
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    state.pipeRead = fds[0];
    state.pipeWrite = fds[1];
    g_signalPipe = fds[1];
    try {
        std::thread(DispatcherMain, fds[0]).detach();
    } catch (const std::system_error&) {
        close(fds[0]);
        close(fds[1]);
        g_signalPipe = -1;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    state.installed = true;
    return true;
}

} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    ConsoleState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!handler) {
        state.ignoreCtrlC = add != FALSE;
        if (!InstallLocked(state))
            return FALSE;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (add) {
        if (!InstallLocked(state))
            return FALSE;
        state.handlers.push_back(handler);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // The most recent registration goes first, as a handler added twice is removed once per call.
    auto it = std::find(state.handlers.rbegin(), state.handlers.rend(), handler);
    if (it == state.handlers.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    state.handlers.erase(std::next(it).base());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
