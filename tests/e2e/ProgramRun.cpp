/*
 * Starts a built program as a child process with pipes on its standard input and output, feeds it
 * lines, reads its output line by line against a deadline, and waits for it or kills it. The
 * constructor wires the pipe ends. ReadLine buffers raw reads in m_pending, splits them at
 * newlines and records each line it returns in m_seen; WaitForLine is built on ReadLine. The
 * destructor closes the input first, so a child reading it sees end of input, then kills and reaps
 * a child that has not already ended. Two free helpers parse a dockkeeper's start report and wait
 * for a process that is not the test's child.
 */
#include "ProgramRun.h"

#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // Both pipes are close-on-exec, so the child gets only the descriptors mapped in the request.
    // If either pipe2 fails, both members stay -1 and the child stays invalid, so every other
    // method does nothing.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return;
    os::kernel::SpawnRequest request;
    request.program = (testsupport::BinaryDir() / program).string();
    // argv[0] is the full path, ahead of the caller's arguments.
    request.arguments.push_back(request.program);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // The child reads the input pipe's read end as fd 0, writes the output pipe's write end as fd
    // 1, and shares the test's fd 2.
    request.descriptors = {{0, input[0]}, {1, output[1]}, {2, 2}};
    int error = os::kernel::ChildProcess::Start(request, m_child);
    // The parent must drop its copies of the child's ends; a write end still held here would stop
    // ReadLine from ever seeing end of file after the child exits.
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
    // When the start fails, both parent ends are closed, so WriteLine does nothing and ReadLine
    // returns nothing at once.
    if (error != 0) {
        CloseInput();
        close(m_output);
        m_output = -1;
    }
}

ProgramRun::~ProgramRun()
{
    CloseInput();
    if (m_child.Valid() && !m_child.Ended()) {
        // Wait(0) only checks; a child that has already exited is reaped without being killed.
        if (!m_child.Wait(0)) {
            m_child.Kill();
            m_child.Wait(-1);
        }
    }
    if (m_output >= 0)
        close(m_output);
}

void ProgramRun::WriteLine(const std::string& line)
{
    std::string text = line + "\n";
    std::size_t done = 0;
    // Repeats write for partial writes and stops quietly on an error or a closed input, so a line
    // to a dead child is just lost.
    while (m_input >= 0 && done < text.size()) {
        ssize_t written = write(m_input, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

void ProgramRun::CloseInput()
{
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
}

std::optional<std::string> ProgramRun::ReadLine()
{
    // A single deadline covers the whole call, so output that trickles in without a newline still
    // ends after the guard time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGuardMs);
    for (;;) {
        // Buffered lines come out before any poll: a read of "a\nb" returns "a" and keeps "b"
        // pending for the next call.
        std::size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            m_seen.push_back(line);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd fd{m_output, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t got = read(m_output, buffer, sizeof(buffer));
        // Zero means the child closed its output; a last line without a newline stays in m_pending
        // and is never returned.
        if (got <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ProgramRun::WaitForLine(const std::string& prefix)
{
    // Each ReadLine has its own guard time, so several non-matching lines can stretch the total
    // wait. rfind at position 0 is a starts-with test, and an empty prefix matches the first line.
    while (std::optional<std::string> line = ReadLine()) {
        if (line->rfind(prefix, 0) == 0)
            return *line;
    }
    return {};
}

int ProgramRun::Wait()
{
    if (!m_child.Valid() || !m_child.Wait(testsupport::kGuardMs))
        return -1;
    int status = m_child.Status();
    // A shell-style status: exit(3) gives 3, and death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int PaneHostPidOf(const std::string& startedLine)
{
    const std::string prefix = "paneHost started pid=";
    if (startedLine.rfind(prefix, 0) != 0)
        return 0;
    // stoi reads the leading digits, so "paneHost started pid=4242" gives 4242; a prefix followed
    // by no digits throws.
    return std::stoi(startedLine.substr(prefix.size()));
}

bool WaitForProcessEnd(int pid)
{
    os::kernel::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process)
        return true; // already gone
    // True only when the process ends within the guard time; a timeout or a failed wait gives
    // false. The handle is closed when `process` goes out of scope.
    return WaitForSingleObject(process.Get(), testsupport::kGuardMs) == WAIT_OBJECT_0;
}

} // namespace e2e
