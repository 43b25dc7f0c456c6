/*
 * Implements the shared test helpers. The fixture points PANEHOST_ROOT at its own temporary
 * folder, ChildProgram locates the helper binary in the test binary folder, and WaitUntilBlocked
 * reads a thread's syscall file under /proc to see it parked in ppoll. Child starts the helper
 * with two inheritable pipes as its standard input and output, hands out its output line by line
 * through a pending buffer, and terminates it on destruction if it still runs.
 */
#include "KernelTestSupport.h"

#include "os/kernel/CommandLine.h"
#include "os/kernel/File.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"

#include "os/kernel/Clock.h"

#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>

namespace kerneltest {

void HostRootTest::SetUp()
{
    // The final argument 1 overwrites any earlier value, so each test's root replaces the one from
    // the test before.
    setenv("PANEHOST_ROOT", m_root.path().c_str(), 1);
}

std::wstring ChildProgram()
{
    return os::kernel::Utf8ToWide((testsupport::BinaryDir() / "kernel_test_child").string());
}

bool WaitUntilBlocked(DWORD tid)
{
    // The file begins with the number of the system call the thread is in. When it begins with
    // anything else, the extraction fails and the loop tries again.
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    ULONGLONG end = GetTickCount64() + kGuardMs;
    while (GetTickCount64() < end) {
        std::ifstream file(path);
        long number = -1;
        // Checked every millisecond until the thread sits in ppoll or kGuardMs has passed.
        if (file >> number && number == SYS_ppoll)
            return true;
        Sleep(1);
    }
    return false;
}

Child::Child(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> all{ChildProgram()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = os::kernel::JoinCommandLine(all);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    EXPECT_TRUE(CreatePipe(&inputRead, &inputWrite, &inheritable, 0));
    EXPECT_TRUE(CreatePipe(&outputRead, &outputWrite, &inheritable, 0));
    // The child's pipe ends are wrapped so they close when the constructor returns, after
    // CreateProcessW has let the child inherit them. While this process kept a write end open, the
    // output pipe would never report end of file.
    os::kernel::UniqueHandle childInput(inputRead), childOutput(outputWrite);
    m_input.Reset(inputWrite);
    m_output.Reset(outputRead);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.Get();
    startup.hStdOutput = childOutput.Get();
    // Standard error is shared with the test process, so the child's diagnostics appear in the
    // test output.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &info))
        << "CreateProcessW error " << GetLastError();
    m_process.Reset(info.hProcess);
    m_thread.Reset(info.hThread);
    m_pid = info.dwProcessId;
}

Child::~Child()
{
    // A zero-timeout wait that returns WAIT_TIMEOUT means the child still runs. A child that has
    // ended, or never started, is left alone.
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.Get(), 1);
        WaitForSingleObject(m_process.Get(), kGuardMs);
    }
}

std::string Child::ReadLine()
{
    for (;;) {
        // Buffered lines are served first. One read can bring several lines, and whatever follows
        // the first newline stays in m_pending.
        std::size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        pollfd p{os::kernel::DescriptorOfHandle(m_output.Get()), POLLIN, 0};
        // Waits for the pipe's descriptor to become readable, bounded by kGuardMs. A time-out
        // yields an empty string.
        if (os::kernel::WaitForHandlesAndDescriptors({}, std::span(&p, 1), kGuardMs) != WAIT_OBJECT_0)
            return {};
        char buffer[256];
        DWORD got = 0;
        // A failed read also yields an empty string, so the test sees it as no line.
        if (!ReadFile(m_output.Get(), buffer, sizeof buffer, &got, nullptr))
            return {};
        m_pending.append(buffer, got);
    }
}

void Child::WriteLine(const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(m_input.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

void Child::CloseInput()
{
    m_input.Reset();
}

DWORD Child::WaitForExit()
{
    // A time-out returns STILL_ACTIVE, the same value GetExitCodeProcess gives for a running
    // process, so callers check a single value.
    if (WaitForSingleObject(m_process.Get(), kGuardMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(m_process.Get(), &code));
    return code;
}

void Child::Kill()
{
    // The exit code 9 is what WaitForExit later reports for a killed child.
    EXPECT_TRUE(TerminateProcess(m_process.Get(), 9));
}

} // namespace kerneltest
