// GuiThread: the framework's GUI thread: a thread with a message loop, an optional main window and the
// start-up, run and exit steps a derived class fills in.
#pragma once

#include <atomic>
#include <cstddef>

#include "os/kernel/UniqueHandle.h"
#include "os/user/WinUser.h"

namespace os::ui {

class Window;

// The object is made and started by one thread (a manager), runs on its own thread, and is read by both:
// Handle, ThreadId, MainWindowHandle, Ended and WaitForEnd may be called from any thread; MainWindow and
// SetMainWindow only on the object's own thread. On its thread: InitInstance; when that returns true the
// message loop (Run) until WM_QUIT; ExitInstance in every case, whose result is the thread's exit code. The
// thread handle is a kernel thread handle: signalled once the thread has ended, every window and other
// thread-local object of it gone. With auto-delete (the default) the object deletes itself on its thread
// when the steps are done; a manager that keeps the object, and destroys it itself after the thread has
// ended, switches auto-delete off before resuming the thread. Destroying an object whose thread still runs
// waits for the thread to end; one whose thread was created suspended and never resumed ends that thread
// without running any of the steps.
class GuiThread {
public:
    enum class Start { Running, Suspended };

    GuiThread() = default;
    virtual ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // Makes an object of class T (default-constructed) and starts its thread: the way a manager starts a
    // thread of a class without building the object itself. Null (last error set) when the thread cannot
    // be started.
    template <typename T>
    static T* Begin(Start start = Start::Running, std::size_t stackSize = 0)
    {
        T* thread = new T();
        if (!thread->CreateThread(start, stackSize)) {
            delete thread;
            return nullptr;
        }
        return thread;
    }

    // Starts the thread (the kernel's CreateThread); with Start::Suspended it runs only after ResumeThread.
    // False (last error set) when it is already started or cannot start.
    bool CreateThread(Start start = Start::Running, std::size_t stackSize = 0);
    // The suspend count before the call (1 for a thread created suspended, which then starts; 0 for a
    // running one), or (DWORD)-1 for a thread that was never created.
    DWORD ResumeThread();
    // The thread's handle (owned by the object; null before CreateThread).
    HANDLE Handle() const { return m_handle.Get(); }
    DWORD ThreadId() const { return m_threadId.load(); }
    // Whether the thread has ended, and a wait for it (INFINITE: no time-out).
    bool Ended() const;
    bool WaitForEnd(DWORD timeoutMs) const;
    // The thread's exit code once it has ended (STILL_ACTIVE before).
    DWORD ExitCode() const;

    void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
    bool AutoDelete() const { return m_autoDelete; }

    Window* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(Window* window);
    // The main window's handle, null before the main window exists and after it is gone.
    HWND MainWindowHandle() const { return m_mainHandle.load(); }

    // The GuiThread of the calling thread (the Application on the main thread), or null.
    static GuiThread* Current();

    // Takes the next message, offers it to PreTranslateMessage and dispatches it. False on WM_QUIT.
    bool PumpMessage();
    // Offers a message taken by any loop of the thread (modal loops too) to PreTranslateMessage.
    bool PreTranslate(MSG& msg) { return PreTranslateMessage(msg); }
    // Offers the message to the framework window it is for and to each one up its parent/owner chain,
    // stopping after `stop`; true when one handled it.
    static bool WalkPreTranslateTree(HWND stop, MSG& msg);
    // The exit code WM_QUIT carried.
    int QuitCode() const { return m_quitCode; }

    // Called by Window when a window of this thread gets or loses its handle.
    void WindowBound(Window* window);
    void WindowUnbound(Window* window);

protected:
    virtual bool InitInstance() { return true; }
    // The message loop until WM_QUIT; returns ExitInstance().
    virtual int Run();
    virtual int ExitInstance() { return m_quitCode; }
    // Offers the message to the window it is for and to each window up its parent/owner chain, up to the
    // main window; true means handled (not dispatched).
    virtual bool PreTranslateMessage(MSG& msg);

    // For the application object, which runs on the thread that made it.
    void MakeCurrent();
    int RunSteps();

private:
    static DWORD ThreadStart(LPVOID self);

    os::kernel::UniqueHandle m_handle;
    std::atomic<DWORD> m_threadId{0};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_abandoned{false}; // destroyed before it was resumed: the thread ends without running
    std::atomic<bool> m_autoDelete{true};
    Window* m_mainWindow = nullptr;
    std::atomic<HWND> m_mainHandle{nullptr};
    int m_quitCode = 0;
};

} // namespace os::ui
