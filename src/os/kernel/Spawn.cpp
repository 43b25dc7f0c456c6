/*
 * Starts child programs with posix_spawn and tracks each through a ChildProcess holding its pid, a
 * pidfd when the kernel gives one, and its wait status once reaped. Start prepares the descriptor
 * remapping and closing, signal reset, argv and environment before it spawns. Wait,
 * ReapStrays-style callers and Reset reap, and Kill signals the child until then.
 */
#include "os/kernel/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os::kernel {

namespace {

// The environment of the child: the parent's (unless told otherwise) with the request's entries replacing
// entries of the same name.
std::vector<std::string> BuildEnvironment(const SpawnRequest& request)
{
    std::vector<std::string> result;
    // A name is the text before the first '='. Example: a request entry PATH=/x drops the parent's
    // PATH=/bin and is appended; two request entries of one name are both kept.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    if (request.inheritEnvironment) {
        for (char** e = environ; e && *e; ++e) {
            std::string entry(*e);
            bool replaced = false;
            for (const auto& mine : request.environment)
                replaced = replaced || nameOf(mine) == nameOf(entry);
            if (!replaced)
                result.push_back(std::move(entry));
        }
    }
    result.insert(result.end(), request.environment.begin(), request.environment.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    // The pointers point into `strings`, which must outlive the result unchanged; the trailing
    // null ends the list.
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attr); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    posix_spawnattr_t* get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

} // namespace

ChildProcess::~ChildProcess()
{
    Reset();
}

// Members start at -1, so the Reset inside the assignment has nothing to reap or close.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
{
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The target's own child is dealt with first; the source is left with -1, so its
        // destructor does nothing.
        Reset();
        m_pid = std::exchange(other.m_pid, -1);
        m_pidFd = std::exchange(other.m_pidFd, -1);
        m_status = other.m_status;
        m_reaped = std::exchange(other.m_reaped, false);
        m_groupLeader = other.m_groupLeader;
    }
    return *this;
}

void ChildProcess::Reset()
{
    if (m_pid > 0 && !m_reaped) {
        int status = 0;
        // With WNOHANG, an ended child is reaped and a running one is left unreaped; the status is
        // discarded.
        waitpid(m_pid, &status, WNOHANG);
    }
    if (m_pidFd >= 0)
        close(m_pidFd);
    m_pid = -1;
    m_pidFd = -1;
    m_reaped = false;
}

int ChildProcess::Start(const SpawnRequest& request, ChildProcess& child)
{
    child.Reset();
    FileActions actions;
    // Descriptors are first duplicated above the range being mapped, so that a mapping such as {0, 1}, {1, 0}
    // does not overwrite a source before it is used.
    int highest = 2;
    for (const auto& [to, from] : request.descriptors)
        highest = std::max({highest, to, from});
    // Example: {0, 5}, {1, 0} gives highest 5: 5→6, 0→7, then 6→0, 7→1, whereas copying 5→0 first
    // would make 0→1 copy 5. Every scratch number exceeds every target, so closefrom closes them.
    int scratch = highest + 1;
    for (const auto& [to, from] : request.descriptors)
        posix_spawn_file_actions_adddup2(actions.get(), from, scratch++);
    scratch = highest + 1;
    for (const auto& [to, from] : request.descriptors)
        posix_spawn_file_actions_adddup2(actions.get(), scratch++, to);
    // Nothing else of the parent (listeners, other connections, pipes) reaches the child; standard
    // descriptors that are not mapped are inherited.
    int firstUnmapped = 3;
    for (const auto& [to, from] : request.descriptors)
        firstUnmapped = std::max(firstUnmapped, to + 1);
    // Descriptors from 3 up to the highest target that are not targets are closed one by one;
    // closefrom closes the rest.
    for (int fd = 3; fd < firstUnmapped; ++fd) {
        bool mapped = false;
        for (const auto& d : request.descriptors)
            mapped = mapped || d.first == fd;
        if (!mapped)
            posix_spawn_file_actions_addclose(actions.get(), fd);
    }
    posix_spawn_file_actions_addclosefrom_np(actions.get(), firstUnmapped);
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDirectory.c_str());

    SpawnAttributes attributes;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group id 0 makes the child lead a group numbered by its own pid, which Kill signals as
        // -pid.
        posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    posix_spawnattr_setflags(attributes.get(), flags);
    sigset_t none;
    sigemptyset(&none);
    // The child starts with no signals blocked, and with SIGPIPE and SIGCHLD at their default
    // action whatever the parent set.
    posix_spawnattr_setsigmask(attributes.get(), &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);

    std::vector<std::string> argv = request.arguments;
    if (argv.empty())
        argv.push_back(request.program);
    std::vector<std::string> envp = BuildEnvironment(request);
    auto argvPointers = Pointers(argv);
    auto envPointers = Pointers(envp);

    pid_t pid = -1;
    // posix_spawn returns the errno value itself rather than -1.
    int rc = posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(), argvPointers.data(),
                         envPointers.data());
    if (rc != 0)
        return rc;
    child.m_pid = pid;
    child.m_groupLeader = request.newProcessGroup;
    // This may be -1, and Wait then uses waitpid alone.
    child.m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

bool ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    if (m_reaped)
        return true;
    // A readable pidfd means the child has ended, so the blocking waitpid below returns at once.
    if (m_pidFd >= 0) {
        pollfd p{m_pidFd, POLLIN, 0};
        int rc;
        do {
            rc = poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0)
            return false;
    }
    int status = 0;
    pid_t rc;
    do {
        // Without a pidfd only a negative time-out blocks; any other time-out checks once.
        rc = waitpid(m_pid, &status, m_pidFd >= 0 || timeoutMs < 0 ? 0 : WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return false;
    m_status = status;
    m_reaped = true;
    return true;
}

void ChildProcess::Kill()
{
    // A reaped pid may already name another process, so it is not signalled.
    if (m_pid <= 0 || m_reaped)
        return;
    if (m_groupLeader)
        ::kill(-m_pid, SIGKILL);
    else
        ::kill(m_pid, SIGKILL);
}

} // namespace os::kernel
