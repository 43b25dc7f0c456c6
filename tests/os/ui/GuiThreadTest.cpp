// GUI threads and the application object: suspended start, the main window, auto-delete, the end report.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/ui/Application.h"
#include "os/ui/Dialog.h"
#include "os/ui/GuiThread.h"
#include "os/ui/Window.h"
#include "os/kernel/Thread.h"
#include "os/user/ThreadQueue.h"

using os::ui::Application;
using os::ui::Dialog;
using os::ui::DialogTemplate;
using os::ui::GuiThread;
using os::ui::Window;

namespace {

// Upper bound in milliseconds for every wait in these tests, so a hang fails the test instead of
// blocking the run.
constexpr DWORD kGuardMs = 10000;

// Waits at most kGuardMs for the future. It returns false on a time-out, and also for a deferred
// future, which never reports ready.
template <typename T>
bool Ready(std::future<T>& future)
{
    return future.wait_for(std::chrono::milliseconds(kGuardMs)) == std::future_status::ready;
}

// Counts InitInstance calls and records the thread they ran on, then refuses to start the loop.
// Its ExitInstance answers 17, so the exit code shows which path ended the thread.
class CountingThread : public GuiThread {
public:
    // These fields are atomic because the GUI thread writes them and the test thread reads them.
    std::atomic<int> initCalls{0};
    std::atomic<DWORD> ranOn{0};

protected:
    bool InitInstance() override
    {
        ++initCalls;
        ranOn = GetCurrentThreadId();
        return false;
    }
    // 17 is distinct from the default 0, so an exit code of 17 proves ExitInstance's value became
    // the thread's exit code.
    int ExitInstance() override { return 17; }
};

// A thread whose main window is a plain window; its loop runs until the window is gone.
class WindowThread : public GuiThread {
public:
    Window window;
    // Hands the window handle from the GUI thread to the test thread once InitInstance has made
    // the window.
    std::promise<HWND> created;

protected:
    bool InitInstance() override
    {
        window.CreateEx(0, L"main", WS_POPUP, RECT{0, 0, 50, 50}, nullptr);
        // Called before the promise is fulfilled, so by the time the test has the handle
        // MainWindowHandle already returns it.
        SetMainWindow(&window);
        created.set_value(window.Handle());
        // True enters the message loop, which ends only when the main window is destroyed.
        return true;
    }
};

// Reports, through a promise the test owns, the id of the thread that runs its destructor.
class SelfDeletingThread : public GuiThread {
public:
    explicit SelfDeletingThread(std::promise<DWORD>* deleted) : m_deleted(deleted) {}
    // A second set_value would throw, so the object must be destroyed exactly once.
    ~SelfDeletingThread() override { m_deleted->set_value(GetCurrentThreadId()); }

protected:
    bool InitInstance() override { return false; }

private:
    // Not owned; the promise must outlive this object.
    std::promise<DWORD>* m_deleted;
};

} // namespace

TEST(GuiThread, SuspendedThreadRunsOnlyAfterResume)
{
    CountingThread thread;
    // Off, because the object lives on this stack frame and must not be deleted by its own thread.
    thread.SetAutoDelete(false);
    EXPECT_EQ(thread.ResumeThread(), static_cast<DWORD>(-1)); // not created yet
    ASSERT_TRUE(thread.CreateThread(GuiThread::Start::Suspended));
    EXPECT_NE(thread.ThreadId(), 0u); // known as soon as CreateThread returns
    // A 50 ms wait that times out shows the suspended thread has not ended.
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 50), WAIT_TIMEOUT);
    EXPECT_EQ(thread.initCalls, 0);
    EXPECT_EQ(thread.ExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(thread.CreateThread()); // a thread object starts one thread

    // Returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(thread.ResumeThread(), 1u);
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    EXPECT_TRUE(thread.Ended());
    EXPECT_EQ(thread.initCalls, 1);
    EXPECT_EQ(thread.ranOn, thread.ThreadId());
    EXPECT_EQ(thread.ExitCode(), 17u); // InitInstance said no: ExitInstance's answer
    // The handle is the kernel's: a manager polls it with a zero time-out.
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 0), WAIT_OBJECT_0);
}

TEST(GuiThread, DestroyingANeverResumedThreadEndsItWithoutRunning)
{
    // Counts both hooks in a counter shared with the test, so the count survives the object and
    // the async task.
    class Observed : public GuiThread {
    public:
        explicit Observed(std::shared_ptr<std::atomic<int>> steps) : m_steps(std::move(steps)) {}

    protected:
        bool InitInstance() override
        {
            ++*m_steps;
            return false;
        }
        int ExitInstance() override
        {
            ++*m_steps;
            return 0;
        }

    private:
        std::shared_ptr<std::atomic<int>> m_steps;
    };
    auto steps = std::make_shared<std::atomic<int>>(0);
    // The object is built and destroyed on another thread, so a destructor that blocks shows up as
    // a time-out in Ready instead of hanging the test.
    auto destroyed = std::async(std::launch::async, [steps] {
        Observed thread(steps);
        thread.SetAutoDelete(false);
        EXPECT_TRUE(thread.CreateThread(GuiThread::Start::Suspended));
    }); // the destructor must return instead of waiting for ever on the suspended thread
    ASSERT_TRUE(Ready(destroyed));
    // Zero means neither InitInstance nor ExitInstance ran on the thread that was never resumed.
    EXPECT_EQ(steps->load(), 0);
}

TEST(GuiThread, LoopRunsUntilTheMainWindowIsGone)
{
    WindowThread thread;
    thread.SetAutoDelete(false);
    // The future is taken before CreateThread, because InitInstance may fulfil the promise at
    // once.
    auto created = thread.created.get_future();
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(Ready(created));
    HWND hwnd = created.get();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(thread.MainWindowHandle(), hwnd);
    // The window belongs to the GUI thread, not to the test thread that asked for it.
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), thread.ThreadId());
    EXPECT_FALSE(thread.Ended());

    // Posted rather than sent, so the test thread does not wait on the GUI thread's loop.
    ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0)); // the default closing destroys the window
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    EXPECT_EQ(thread.MainWindowHandle(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(thread.ExitCode(), 0u);
}

TEST(GuiThread, AutoDeletingThreadDeletesItselfOnItsThread)
{
    std::promise<DWORD> deleted;
    auto deletedOn = deleted.get_future();
    // Begin creates the object on the heap, with auto-delete on, as the next check shows.
    auto* thread = GuiThread::Begin<CountingThread>(GuiThread::Start::Suspended);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->AutoDelete());
    // Turned off so the counter can still be read after the thread ends; the test then deletes the
    // object itself.
    thread->SetAutoDelete(false);
    thread->ResumeThread();
    ASSERT_TRUE(thread->WaitForEnd(kGuardMs));
    EXPECT_EQ(thread->initCalls, 1);
    delete thread;

    // Auto-delete is left as it is, so only the thread's own deletion can fulfil the promise.
    auto* selfDeleting = new SelfDeletingThread(&deleted);
    ASSERT_TRUE(selfDeleting->CreateThread(GuiThread::Start::Suspended));
    // The id is read before resuming, since after that the object may already be deleted.
    DWORD id = selfDeleting->ThreadId();
    selfDeleting->ResumeThread();
    ASSERT_TRUE(Ready(deletedOn));
    EXPECT_EQ(deletedOn.get(), id);
}

TEST(GuiThread, WindowsOfTheThreadAreGoneWhenItsEndIsReported)
{
    class LeavingWindowOpen : public GuiThread {
    public:
        std::atomic<HWND> hwnd{nullptr};

    protected:
        bool InitInstance() override
        {
            // A window left open on purpose: the thread's end takes it.
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"UiTest.Leftover";
            RegisterClassExW(&wc);
            // The window is created without a loop, and InitInstance returning false ends the
            // thread with the window still open.
            hwnd = CreateWindowExW(0, L"UiTest.Leftover", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                   nullptr);
            return false;
        }
    };
    LeavingWindowOpen thread;
    thread.SetAutoDelete(false);
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    ASSERT_NE(thread.hwnd.load(), nullptr);
    EXPECT_FALSE(IsWindow(thread.hwnd.load()));
}

namespace {

// Records the steps it runs. runLoop chooses between refusing to start and running a loop that
// stops at a WM_QUIT queued before the loop starts.
class TestApplication : public Application {
public:
    bool runLoop = false;
    std::vector<std::string> steps;

protected:
    bool InitInstance() override
    {
        steps.push_back("init");
        if (runLoop)
            PostQuitMessage(5);
        return runLoop;
    }
    int ExitInstance() override
    {
        steps.push_back("exit");
        // The base value is offset by 100: with no loop it is 0, giving 100, and after WM_QUIT
        // with code 5 it is 5, giving 105.
        return Application::ExitInstance() + 100;
    }
};

} // namespace

TEST(Application, ExecuteRunsTheStepsOnTheCallingThread)
{
    {
        TestApplication app;
        // Constructing the application makes it the current one.
        EXPECT_EQ(Application::Current(), &app);
        EXPECT_EQ(app.Execute(), 100); // InitInstance said no: straight to ExitInstance
        EXPECT_EQ(app.steps, (std::vector<std::string>{"init", "exit"}));
        EXPECT_EQ(GuiThread::Current(), &app);
        EXPECT_EQ(app.ThreadId(), GetCurrentThreadId());
    }
    // Destroying it clears Application::Current.
    EXPECT_EQ(Application::Current(), nullptr);
    // A fresh thread has its own queue, so the WM_QUIT that PostQuitMessage posts to the calling
    // thread cannot reach the test thread's queue.
    std::thread([] {
        TestApplication app;
        app.runLoop = true;
        EXPECT_EQ(app.Execute(), 105); // the loop ran until WM_QUIT and its code reached ExitInstance
    }).join();
}
