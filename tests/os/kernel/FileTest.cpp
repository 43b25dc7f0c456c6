/*
 * Checks anonymous pipes and standard handles. Pipe owns both ends of a pipe made by CreatePipe,
 * and tests close one end by resetting it. The cases cover peek and read counts, the errors seen
 * after the writer or the reader is gone, how files and null handles differ from pipes, and the
 * refusal of overlapped I/O. A child echo process carries a large transfer, and a child started
 * with no standard handles of its own writes into this process's redirected output.
 */
#include "KernelTestSupport.h"

#include "os/kernel/File.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using kerneltest::Child;
using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

// If CreatePipe fails, the failure is recorded and both ends are reset to whatever the call left
// in them.
struct Pipe {
    Pipe()
    {
        HANDLE r = nullptr, w = nullptr;
        EXPECT_TRUE(CreatePipe(&r, &w, nullptr, 0));
        read.Reset(r);
        write.Reset(w);
    }
    UniqueHandle read;
    UniqueHandle write;
};

// The ASSERTs in this helper end only the helper, not the test that calls it.
void Write(HANDLE handle, const std::string& text)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

} // namespace

TEST(Pipe, PeekCountsAndCopiesBytesWithoutTakingThem)
{
    Pipe pipe;
    // The output variables start at 99 so it shows which of them each call actually writes.
    DWORD available = 99, copied = 99, left = 99;
    ASSERT_TRUE(PeekNamedPipe(pipe.read.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 0u); // empty, writer still there: no error

    Write(pipe.write.Get(), "abcde");
    ASSERT_TRUE(PeekNamedPipe(pipe.read.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 5u);
    char buffer[8] = {};
    // Three of the five bytes are copied, and the count available still says 5 because peeking
    // takes nothing; the count left in the message is 0.
    ASSERT_TRUE(PeekNamedPipe(pipe.read.Get(), buffer, 3, &copied, &available, &left));
    EXPECT_EQ(std::string(buffer, copied), "abc");
    EXPECT_EQ(available, 5u);
    EXPECT_EQ(left, 0u);

    DWORD got = 0;
    ASSERT_TRUE(ReadFile(pipe.read.Get(), buffer, 2, &got, nullptr)); // two bytes at a time, as the host pipe is read
    EXPECT_EQ(std::string(buffer, got), "ab");
    ASSERT_TRUE(PeekNamedPipe(pipe.read.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 3u);
}

TEST(Pipe, AfterTheWriterClosesDataIsReadThenReadAndPeekReportABrokenPipe)
{
    Pipe pipe;
    Write(pipe.write.Get(), "xy");
    // Closing the only write end lets the reader drain the remaining data and then see the end.
    pipe.write.Reset();
    DWORD available = 0;
    ASSERT_TRUE(PeekNamedPipe(pipe.read.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(available, 2u);
    char buffer[4];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(pipe.read.Get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 2u);

    EXPECT_FALSE(PeekNamedPipe(pipe.read.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_FALSE(ReadFile(pipe.read.Get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    // A failed read still sets the count of bytes read to 0.
    EXPECT_EQ(got, 0u);
}

TEST(Pipe, WritingToAPipeWithoutReaderFailsWithNoData)
{
    Pipe pipe;
    pipe.read.Reset();
    DWORD written = 5;
    // No SIGPIPE: the process goes on and gets an error code.
    EXPECT_FALSE(WriteFile(pipe.write.Get(), "data", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    // The count started at 5, so a 0 here shows the failed write cleared it.
    EXPECT_EQ(written, 0u);
}

TEST(Pipe, FilesAreNotPipes)
{
    // The descriptor is opened close-on-exec and wrapped in a handle, which then closes it.
    UniqueHandle file(os::kernel::HandleFromDescriptor(open("/dev/null", O_RDWR | O_CLOEXEC)));
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(file.Get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    char buffer[4];
    DWORD got = 7;
    EXPECT_TRUE(ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)); // end of a file is not an error
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(PeekNamedPipe(nullptr, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Pipe, OverlappedIoIsRefused)
{
    Pipe pipe;
    char buffer[4];
    DWORD got = 0;
    // Any non-null overlapped pointer is refused; the read buffer only serves as a non-null
    // address here.
    EXPECT_FALSE(ReadFile(pipe.read.Get(), buffer, sizeof buffer, &got, reinterpret_cast<LPOVERLAPPED>(buffer)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Pipe, LargeTransfersThroughAChildArriveWhole)
{
    Child echo({L"echo"});
    // 300000 bytes repeating a to z, so a lost or reordered chunk would change the content and not
    // just the size.
    std::string sent(300000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 26);
    struct Job {
        Child* child;
        const std::string* text;
    } job{&echo, &sent};
    // Written from another thread: the child's output pipe fills up while this thread is not reading yet.
    auto writer = [](LPVOID p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        j->child->WriteLine(*j->text);
        j->child->CloseInput();
        return 0;
    };
    UniqueHandle thread(CreateThread(nullptr, 0, writer, &job, 0, nullptr));
    std::string received = echo.ReadLine();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0);
    // Closing the child's input lets echo finish, and it must exit with code 0.
    EXPECT_EQ(echo.WaitForExit(), 0u);
}

TEST(Pipe, StandardHandles)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(os::kernel::DescriptorOfHandle(input), 0);
    EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), input); // the same handle every time
    EXPECT_EQ(os::kernel::DescriptorOfHandle(GetStdHandle(STD_ERROR_HANDLE)), 2);
    // A standard-handle number that is not known gives INVALID_HANDLE_VALUE, not null.
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);

    // A child started without its own standard handles gets this process's current ones.
    HANDLE originalOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    Pipe pipe;
    ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, pipe.write.Get()));
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), pipe.write.Get());
    std::wstring commandLine = kerneltest::ChildProgram() + L" print-args hello";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // The original output is put back before the start is checked, so a failed start cannot leave
    // standard output pointing at the pipe.
    SetStdHandle(STD_OUTPUT_HANDLE, originalOutput);
    ASSERT_TRUE(started);
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // This process's write end is closed, leaving the child as the only writer.
    pipe.write.Reset();
    char buffer[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(pipe.read.Get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "hello\n");
    EXPECT_EQ(WaitForSingleObject(process.Get(), kGuardMs), WAIT_OBJECT_0);

    // Closing a standard handle leaves its descriptor open.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    CloseHandle(error);
    // A non-negative result from fcntl shows descriptor 2 is still open after its handle was
    // closed.
    EXPECT_GE(fcntl(2, F_GETFD), 0);
}
