#include "os/ui/GuiThread.h"

#include <chrono>
#include <system_error>

#include "os/kernel/LastError.h"
#include "os/ui/Window.h"
#include "os/user/ThreadQueue.h"

namespace os::ui {

namespace {

thread_local GuiThread* t_current = nullptr;

} // namespace

// Shared by the object and its thread, so that the end can be reported after an auto-deleting object is
// gone, and read by whoever holds the object.
struct GuiThread::EndState {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;

    void Signal()
    {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    }
};

namespace {

// Made first thing on the thread, so that it is destroyed after every other thread-local object of the
// thread (the window system ends the thread's queue and windows in one of those): the end is reported
// when nothing of the thread is left.
struct EndReporter {
    std::shared_ptr<void> state;
    void (*signal)(void*) = nullptr;
    ~EndReporter()
    {
        if (signal)
            signal(state.get());
    }
};

thread_local EndReporter t_endReporter;

} // namespace

GuiThread::GuiThread() : m_end(std::make_shared<EndState>()) {}

GuiThread::~GuiThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_startMutex);
        if (m_suspendCount > 0) {
            m_abandoned = true;
            m_suspendCount = 0;
            m_startChanged.notify_all();
        }
    }
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // an auto-deleting object deletes itself on its own thread
    else
        m_thread.join();
}

GuiThread* GuiThread::Current()
{
    return t_current;
}

void GuiThread::MakeCurrent()
{
    t_current = this;
    m_threadId = os::user::CurrentThreadId();
}

bool GuiThread::CreateThread(Start start, std::size_t)
{
    {
        std::lock_guard lock(m_startMutex);
        if (m_thread.joinable() || m_started) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        m_suspendCount = start == Start::Suspended ? 1 : 0;
        m_started = true;
    }
    try {
        m_thread = std::thread(&GuiThread::ThreadMain, this, m_end);
    } catch (const std::system_error&) {
        std::lock_guard lock(m_startMutex);
        m_started = false;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // The start-up handshake: the caller learns the thread's id before it goes on.
    std::unique_lock lock(m_startMutex);
    m_startChanged.wait(lock, [this] { return m_threadId.load() != 0; });
    return true;
}

DWORD GuiThread::ResumeThread()
{
    std::lock_guard lock(m_startMutex);
    if (!m_started)
        return static_cast<DWORD>(-1);
    DWORD previous = static_cast<DWORD>(m_suspendCount);
    if (m_suspendCount > 0 && --m_suspendCount == 0)
        m_startChanged.notify_all();
    return previous;
}

bool GuiThread::Ended() const
{
    std::lock_guard lock(m_end->mutex);
    return m_end->ended;
}

bool GuiThread::WaitForEnd(DWORD timeoutMs) const
{
    std::unique_lock lock(m_end->mutex);
    auto ended = [this] { return m_end->ended; };
    if (timeoutMs == INFINITE) {
        m_end->changed.wait(lock, ended);
        return true;
    }
    return m_end->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

void GuiThread::ThreadMain(GuiThread* self, std::shared_ptr<EndState> end)
{
    t_endReporter.state = end;
    t_endReporter.signal = [](void* state) { static_cast<EndState*>(state)->Signal(); };
    {
        std::unique_lock lock(self->m_startMutex);
        self->m_threadId = os::user::CurrentThreadId();
        self->m_startChanged.notify_all();
        self->m_startChanged.wait(lock, [self] { return self->m_suspendCount == 0; });
        // The object is being destroyed and waits for this thread; it must not be touched beyond this.
        if (self->m_abandoned)
            return;
    }
    t_current = self;
    self->m_exitCode = self->RunSteps();
    t_current = nullptr;
    if (self->m_autoDelete)
        delete self;
}

int GuiThread::RunSteps()
{
    if (!InitInstance())
        return ExitInstance();
    return Run();
}

int GuiThread::Run()
{
    while (PumpMessage()) {
    }
    return ExitInstance();
}

bool GuiThread::PumpMessage()
{
    MSG msg{};
    BOOL result = GetMessageW(&msg, nullptr, 0, 0);
    if (result <= 0) {
        m_quitCode = static_cast<int>(msg.wParam);
        return false;
    }
    if (!PreTranslateMessage(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

bool GuiThread::PreTranslateMessage(MSG& msg)
{
    return WalkPreTranslateTree(MainWindowHandle(), msg);
}

bool GuiThread::WalkPreTranslateTree(HWND stop, MSG& msg)
{
    for (HWND hwnd = msg.hwnd; hwnd; hwnd = GetParent(hwnd)) {
        if (Window* window = Window::FromHandle(hwnd); window && window->PreTranslateMessage(msg))
            return true;
        if (hwnd == stop)
            break;
    }
    return false;
}

void GuiThread::SetMainWindow(Window* window)
{
    m_mainWindow = window;
    m_mainHandle = window ? window->Handle() : nullptr;
}

void GuiThread::WindowBound(Window* window)
{
    if (window == m_mainWindow)
        m_mainHandle = window->Handle();
}

void GuiThread::WindowUnbound(Window* window)
{
    if (window != m_mainWindow)
        return;
    // The main window is gone: so is the reason for the thread's loop.
    m_mainWindow = nullptr;
    m_mainHandle = nullptr;
    PostQuitMessage(0);
}

} // namespace os::ui
