// ProgramRun: a program of the build (dockkeeper, paneHost) started by a whole-process test, with pipes on its
// standard input and output.
#pragma once

#include "os/kernel/Spawn.h"

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The child inherits the test's environment (PANEHOST_ROOT among it) and its standard error. Every wait has
// the guard time, so a fault fails the test instead of hanging it; a child still running at destruction is
// killed.
class ProgramRun {
public:
    // `program` is a file name in the build's program folder.
    ProgramRun(const std::string& program, const std::vector<std::string>& arguments);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_child.Valid(); }
    int Pid() const { return m_child.Pid(); }

    void WriteLine(const std::string& line);
    void CloseInput();
    // The next line of its output; nothing when none came within the guard time or the output ended.
    std::optional<std::string> ReadLine();
    // Reads lines until one starts with `prefix` and returns it (empty when none came); the lines passed over
    // are kept in Seen().
    std::string WaitForLine(const std::string& prefix);
    const std::vector<std::string>& Seen() const { return m_seen; }

    // The exit status (as a shell reports it) once the program has ended within the guard time, else -1.
    int Wait();

private:
    os::kernel::ChildProcess m_child;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<std::string> m_seen;
};

// The pid of the paneHost a dockkeeper reported starting, 0 when the line is not that report.
int PaneHostPidOf(const std::string& startedLine);
// Waits until the process with this pid (not a child of the test) has ended.
bool WaitForProcessEnd(int pid);

} // namespace e2e
