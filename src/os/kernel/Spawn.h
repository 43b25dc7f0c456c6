// Spawn: starts a child program with posix_spawn (never fork), with a chosen environment, working folder and
// descriptor map, and owns the child until it has been reaped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace os::kernel {

struct SpawnRequest {
    std::string program;                      // path of the program file
    std::vector<std::string> arguments;       // argv[0] first; empty means { program }
    bool inheritEnvironment = true;           // false: exactly `environment`
    std::vector<std::string> environment;     // "NAME=value" entries added to (or replacing) the environment
    std::string workingDirectory;             // empty: the caller's
    std::vector<std::pair<int, int>> descriptors; // { child descriptor, parent descriptor } pairs, e.g. {0, pipeRead}
    bool newProcessGroup = false;             // so that a whole tree can be ended at once
};

// A started child. Every descriptor of the parent other than those mapped in the request is closed in the
// child. The object reaps the child when it has ended; a child still running at destruction keeps running
// and is reaped by the next ChildProcess operation in this process that reaps stray children.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Returns 0 and fills `child`, or the errno value of the failure.
    static int Start(const SpawnRequest& request, ChildProcess& child);

    bool Valid() const { return m_pid > 0; }
    int Pid() const { return m_pid; }
    // A pidfd that becomes readable when the child ends (-1 when the kernel has none).
    int PidFd() const { return m_pidFd; }

    // Waits up to `timeoutMs` (negative: forever). True when the child has ended; its exit status is kept.
    bool Wait(int timeoutMs);
    // The wait status as waitpid reports it, once Wait returned true.
    int Status() const { return m_status; }
    bool Ended() const { return m_reaped; }

    // Sends SIGKILL to the child (or its group when it leads one) unless it has been reaped.
    void Kill();

private:
    void Reset();

    int m_pid = -1;
    int m_pidFd = -1;
    int m_status = 0;
    bool m_reaped = false;
    bool m_groupLeader = false;
};

} // namespace os::kernel
