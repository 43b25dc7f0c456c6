#include "os/ui/GuiThread.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/ui/Window.h"
#include "os/kernel/Thread.h"
#include "os/user/ThreadQueue.h"

namespace os::ui {

namespace {

thread_local GuiThread* t_current = nullptr;

} // namespace

GuiThread::~GuiThread()
{
    if (!m_handle)
        return;
    if (GetCurrentThreadId() == m_threadId.load())
        return; // an auto-deleting object deletes itself on its own thread
    if (m_suspended.exchange(false)) {
        m_abandoned = true;
        ::ResumeThread(m_handle.Get());
    }
    // The thread uses the object until its steps are done.
    WaitForSingleObject(m_handle.Get(), INFINITE);
}

GuiThread* GuiThread::Current()
{
    return t_current;
}

void GuiThread::MakeCurrent()
{
    t_current = this;
    m_threadId = GetCurrentThreadId();
}

bool GuiThread::CreateThread(Start start, std::size_t stackSize)
{
    if (m_handle || m_threadId.load() != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    m_suspended = start == Start::Suspended;
    DWORD threadId = 0;
    HANDLE handle = ::CreateThread(nullptr, stackSize, &GuiThread::ThreadStart, this,
                                   start == Start::Suspended ? CREATE_SUSPENDED : 0, &threadId);
    if (!handle) {
        m_suspended = false;
        return false;
    }
    m_threadId = threadId;
    m_handle.Reset(handle);
    return true;
}

DWORD GuiThread::ResumeThread()
{
    HANDLE handle = m_handle.Get();
    if (!handle)
        return static_cast<DWORD>(-1);
    // Once the thread runs, an auto-deleting object may be gone at any moment: nothing of it is touched
    // after a successful resume.
    const bool wasSuspended = m_suspended.exchange(false);
    DWORD previous = ::ResumeThread(handle);
    if (previous == static_cast<DWORD>(-1) && wasSuspended)
        m_suspended = true; // the thread did not start, so the object is still there
    return previous;
}

bool GuiThread::Ended() const
{
    return m_handle && WaitForSingleObject(m_handle.Get(), 0) == WAIT_OBJECT_0;
}

bool GuiThread::WaitForEnd(DWORD timeoutMs) const
{
    return m_handle && WaitForSingleObject(m_handle.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD GuiThread::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (m_handle)
        GetExitCodeThread(m_handle.Get(), &code);
    return code;
}

DWORD GuiThread::ThreadStart(LPVOID parameter)
{
    auto* self = static_cast<GuiThread*>(parameter);
    // The object is being destroyed and waits for this thread; it must not be used any further.
    if (self->m_abandoned.load())
        return 0;
    t_current = self;
    DWORD code = static_cast<DWORD>(self->RunSteps());
    t_current = nullptr;
    if (self->m_autoDelete.load())
        delete self;
    return code;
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
