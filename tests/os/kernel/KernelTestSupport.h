// KernelTestSupport: what the kernel object tests share: a fixture with a host root of its own, and a child
// process (kernel_test_child) with pipes on its standard input and output.
#pragma once

#include "os/kernel/UniqueHandle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerneltest {

// Every test gets a fresh host root, so named objects of parallel tests never meet. Child processes inherit it.
class HostRootTest : public ::testing::Test {
protected:
    void SetUp() override;

    testsupport::TempDir m_root;
};

// Generous guard for anything that should happen at once; a fault makes the test fail, not hang.
inline constexpr unsigned kGuardMs = 10000;

std::wstring ChildProgram();

// Waits (within the guard time) until thread `tid` of this process sleeps in the wait functions' poll, so a
// test can change an object's state while the thread is really blocked on it. False on time-out.
bool WaitUntilBlocked(DWORD tid);

class Child {
public:
    // Starts kernel_test_child with `arguments` (after the program name); the test fails when it cannot.
    explicit Child(const std::vector<std::wstring>& arguments);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    HANDLE Process() const { return m_process.Get(); }
    DWORD Pid() const { return m_pid; }
    // The next line the child printed, without its newline; empty when none came within the guard time.
    std::string ReadLine();
    void WriteLine(const std::string& line);
    void CloseInput();
    // The exit code once the child has ended; STILL_ACTIVE when it did not end within the guard time.
    DWORD WaitForExit();
    void Kill();

private:
    os::kernel::UniqueHandle m_process;
    os::kernel::UniqueHandle m_thread;
    os::kernel::UniqueHandle m_input;
    os::kernel::UniqueHandle m_output;
    DWORD m_pid = 0;
    std::string m_pending;
};

} // namespace kerneltest
