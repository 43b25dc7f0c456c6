// Dialogs: modal loops on GUI threads, ending them, nesting them, their owners, keys, modeless dialogs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "os/ui/Dialog.h"
#include "os/ui/GuiThread.h"
#include "os/user/ThreadQueue.h"

using os::ui::Dialog;
using os::ui::DialogTemplate;
using os::ui::GuiThread;

namespace {

// Upper bound in milliseconds for every wait and send in these tests, so a hung dialog fails the
// test instead of blocking it.
constexpr DWORD kGuardMs = 10000;

// True once the future holds a value, waiting at most kGuardMs.
template <typename T>
bool Ready(std::future<T>& future)
{
    return future.wait_for(std::chrono::milliseconds(kGuardMs)) == std::future_status::ready;
}

// Every test dialog is a popup with a system menu, 200 by 150 at (100, 100); only the title
// differs.
DialogTemplate PopupTemplate(LPCWSTR title)
{
    DialogTemplate dialogTemplate;
    dialogTemplate.style = WS_POPUP | WS_SYSMENU;
    dialogTemplate.rect = RECT{100, 100, 300, 250};
    dialogTemplate.title = title;
    return dialogTemplate;
}

// A dialog that reports its window once initialised and records the messages it receives; `onMessage`
// runs for each message on the dialog's thread.
class RecordingDialog : public Dialog {
public:
    explicit RecordingDialog(LPCWSTR title) : Dialog(PopupTemplate(title)) {}

    // Fulfilled by OnInitDialog, so each dialog can be initialised once per test; a second
    // set_value on the same promise throws.
    std::promise<HWND> initialised;
    std::function<void(UINT, WPARAM)> onMessage;

    // Returns the recorded messages from low to high inclusive, in arrival order. The lock lets
    // the test thread read while the dialog's thread records.
    std::vector<UINT> Received(UINT low, UINT high) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<UINT> matching;
        for (UINT message : m_received) {
            if (message >= low && message <= high)
                matching.push_back(message);
        }
        return matching;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        {
            // Recorded before anything else, so even a message whose handling ends or destroys the
            // dialog appears in the list.
            std::lock_guard lock(m_mutex);
            m_received.push_back(message);
        }
        // onMessage runs before the default handling, so it can open a nested dialog or end this
        // one while the message is still being handled.
        if (onMessage)
            onMessage(message, wParam);
        // WM_USER + 9 is answered with wParam plus one: a send of 41 returns 42, which shows that
        // this window procedure handled the send.
        if (message == WM_USER + 9)
            return static_cast<LRESULT>(wParam + 1);
        return Dialog::WindowProc(message, wParam, lParam);
    }

protected:
    bool OnInitDialog() override
    {
        // The window handle is already valid here, so the test thread waiting on the future gets
        // the dialog's window.
        initialised.set_value(Handle());
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<UINT> m_received;
};

// The way a UI thread shows its window: the dialog is the thread's main window and runs modally from
// InitInstance; the thread ends when the dialog has ended.
class DialogThread : public GuiThread {
public:
    // The dialog lives as long as the thread object, so the test can read its record after the
    // thread has ended.
    RecordingDialog dialog{L"main"};
    std::atomic<INT_PTR> result{0};

protected:
    // DoModal has already run the dialog to its end, so returning false ends the thread without
    // entering its own message loop.
    bool InitInstance() override
    {
        SetMainWindow(&dialog);
        result = dialog.DoModal();
        return false;
    }
};

} // namespace

TEST(Dialog, ModalDialogOnASuspendedThreadRunsAfterResumeAndEndsOnClose)
{
    DialogThread thread;
    auto initialised = thread.dialog.initialised.get_future();
    ASSERT_TRUE(thread.CreateThread(GuiThread::Start::Suspended));
    thread.SetAutoDelete(false);
    // While the thread is suspended InitInstance has not run, so there is no main window yet.
    EXPECT_EQ(thread.MainWindowHandle(), nullptr);
    // ResumeThread returns the suspend count before the call, 1 for a thread created suspended.
    EXPECT_EQ(thread.ResumeThread(), 1u);
    ASSERT_TRUE(Ready(initialised));
    HWND hwnd = initialised.get();
    EXPECT_EQ(thread.MainWindowHandle(), hwnd);

    // Three posts are queued before the send; the record later shows all three arriving in order.
    for (UINT i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER + i, 0, 0));
    // A send is answered by the modal loop too.
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(hwnd, WM_USER + 9, 41, 0, SMTO_NORMAL, kGuardMs, &answer), 0);
    EXPECT_EQ(answer, 42u);
    EXPECT_FALSE(thread.Ended());

    // WM_CLOSE ends the modal dialog with IDCANCEL. DoModal then returns and InitInstance returns
    // false, which ends the thread.
    ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    EXPECT_EQ(thread.result.load(), IDCANCEL);
    EXPECT_EQ(thread.dialog.Received(WM_USER, WM_USER + 2), (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
    // After the modal loop returns, the window is gone and the thread no longer reports a main
    // window.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(thread.MainWindowHandle(), nullptr);
}

TEST(Dialog, NestedModalLoopsRunInsideEachOther)
{
    // The outer dialog opens the inner one on WM_APP; the inner loop keeps serving the outer dialog.
    class NestingThread : public GuiThread {
    public:
        RecordingDialog outer{L"outer"};
        RecordingDialog inner{L"inner"};
        std::atomic<INT_PTR> innerResult{0};
        std::atomic<INT_PTR> outerResult{0};
        std::atomic<bool> outerServedDuringInner{false};
        std::atomic<HWND> innerOwner{nullptr};

    protected:
        bool InitInstance() override
        {
            // WM_APP runs the inner DoModal inside the outer window procedure, so the outer loop
            // waits until the inner one returns.
            outer.onMessage = [this](UINT message, WPARAM) {
                if (message == WM_APP)
                    innerResult = inner.DoModal();
                // Records whether the inner loop was still running at the moment the outer dialog
                // handled WM_USER + 1.
                if (message == WM_USER + 1)
                    outerServedDuringInner = inner.InModalLoop();
            };
            inner.onMessage = [this](UINT message, WPARAM) {
                // The owner is read on the dialog's own thread, while it handles the sent message.
                if (message == WM_USER + 2)
                    innerOwner = GetWindow(inner.Handle(), GW_OWNER);
            };
            SetMainWindow(&outer);
            outerResult = outer.DoModal();
            return false;
        }
    };
    NestingThread thread;
    thread.SetAutoDelete(false);
    auto outerReady = thread.outer.initialised.get_future();
    auto innerReady = thread.inner.initialised.get_future();
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(Ready(outerReady));
    HWND outer = outerReady.get();

    ASSERT_TRUE(PostMessageW(outer, WM_APP, 0, 0));
    ASSERT_TRUE(Ready(innerReady));
    HWND inner = innerReady.get();
    // Sent messages are answered from inside the inner loop; by then the owner is disabled.
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(inner, WM_USER + 2, 0, 0, SMTO_NORMAL, kGuardMs, &answer), 0);
    EXPECT_EQ(thread.innerOwner.load(), outer);
    // The outer dialog stays disabled while the inner modal dialog it owns is running.
    EXPECT_FALSE(IsWindowEnabled(outer));
    ASSERT_NE(SendMessageTimeoutW(outer, WM_USER + 1, 0, 0, SMTO_NORMAL, kGuardMs, &answer), 0);
    EXPECT_TRUE(thread.outerServedDuringInner);

    // Closing the outer dialog first only ends its loop once the inner one has ended.
    ASSERT_TRUE(PostMessageW(outer, WM_CLOSE, 0, 0));
    // The inner dialog still answers sends while the outer close is pending, and the thread has
    // not ended.
    ASSERT_NE(SendMessageTimeoutW(inner, WM_USER + 9, 0, 0, SMTO_NORMAL, kGuardMs, &answer), 0);
    EXPECT_FALSE(thread.Ended());
    EXPECT_TRUE(IsWindow(inner));

    ASSERT_TRUE(PostMessageW(inner, WM_KEYDOWN, VK_RETURN, 0)); // Enter means OK
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    // The inner dialog ends with IDOK from Enter. The outer loop then resumes and finishes the
    // earlier close with IDCANCEL.
    EXPECT_EQ(thread.innerResult.load(), IDOK);
    EXPECT_EQ(thread.outerResult.load(), IDCANCEL);
}

// A quit request posted to the thread ends both nested modal loops with -1. It then reaches the
// thread's own GetMessage, which returns 0 with the same exit code, 8.
TEST(Dialog, QuitEndsEveryModalLoopAndReachesTheThreadLoop)
{
    class QuittingThread : public GuiThread {
    public:
        RecordingDialog outer{L"outer"};
        RecordingDialog inner{L"inner"};
        std::atomic<INT_PTR> innerResult{0};
        std::atomic<INT_PTR> outerResult{0};
        std::atomic<int> quitCode{0};

    protected:
        bool InitInstance() override
        {
            outer.onMessage = [this](UINT message, WPARAM) {
                if (message == WM_APP)
                    innerResult = inner.DoModal();
            };
            outerResult = outer.DoModal();
            MSG msg;
            // The quit request went on to the thread's own loop.
            quitCode = GetMessageW(&msg, nullptr, 0, 0) == 0 ? static_cast<int>(msg.wParam) : -1;
            return false;
        }
    };
    QuittingThread thread;
    thread.SetAutoDelete(false);
    auto outerReady = thread.outer.initialised.get_future();
    auto innerReady = thread.inner.initialised.get_future();
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(Ready(outerReady));
    // The inner dialog is opened from the outer window procedure, as in the nesting test.
    PostMessageW(outerReady.get(), WM_APP, 0, 0);
    ASSERT_TRUE(Ready(innerReady));
    innerReady.get();
    // Posted to the thread rather than to either window, while both loops are running.
    ASSERT_TRUE(PostThreadMessageW(thread.ThreadId(), WM_QUIT, 8, 0));
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    EXPECT_EQ(thread.innerResult.load(), -1);
    EXPECT_EQ(thread.outerResult.load(), -1);
    EXPECT_EQ(thread.quitCode.load(), 8);
}

TEST(Dialog, WithoutAParentTheOwnerIsTheMainWindowsLastActivePopup)
{
    class OwnerThread : public GuiThread {
    public:
        Dialog main{PopupTemplate(L"main")};
        Dialog popup{PopupTemplate(L"popup")};
        RecordingDialog modal{L"modal"};
        std::atomic<HWND> popupHandle{nullptr};
        std::atomic<HWND> owner{nullptr};
        std::atomic<bool> popupDisabledWhileModal{false};
        std::atomic<bool> popupEnabledAfter{false};
        std::atomic<HWND> activeAfter{nullptr};
        std::atomic<INT_PTR> result{0};

    protected:
        bool InitInstance() override
        {
            main.Create();
            ShowWindow(main.Handle(), SW_SHOW);
            SetMainWindow(&main);
            popup.Create(main.Handle());
            ShowWindow(popup.Handle(), SW_SHOW); // the popup is now the main window's last active one
            popupHandle = popup.Handle();
            modal.onMessage = [this](UINT message, WPARAM) {
                // Posting at init defers the checks until the modal loop runs, when the owner is
                // set and disabled.
                if (message == WM_INITDIALOG)
                    PostMessageW(modal.Handle(), WM_USER, 0, 0);
                if (message == WM_USER) {
                    owner = GetWindow(modal.Handle(), GW_OWNER);
                    popupDisabledWhileModal = !IsWindowEnabled(popup.Handle());
                    // Ending from inside the loop with 3 makes 3 the result of DoModal.
                    modal.EndDialog(3);
                }
            };
            result = modal.DoModal();
            // Once the modal dialog has ended, its owner is enabled again.
            popupEnabledAfter = IsWindowEnabled(popup.Handle()) != FALSE;
            activeAfter = GetActiveWindow();
            // The main dialog was created modeless, so it is destroyed explicitly before the
            // thread ends.
            main.Destroy();
            return false;
        }
    };
    OwnerThread thread;
    thread.SetAutoDelete(false);
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(thread.WaitForEnd(kGuardMs));
    EXPECT_EQ(thread.result.load(), 3);
    EXPECT_EQ(thread.owner.load(), thread.popupHandle.load());
    EXPECT_TRUE(thread.popupDisabledWhileModal);
    EXPECT_TRUE(thread.popupEnabledAfter);
    EXPECT_EQ(thread.activeAfter.load(), thread.popupHandle.load()); // activation went back to the owner
}

// Runs on a plain std::thread with no GuiThread around it; the modal dialog runs its own loop
// there.
TEST(Dialog, EscapeCancelsAndModelessDialogsHideOnEnd)
{
    std::thread([] {
        RecordingDialog dialog{L"keys"};
        dialog.onMessage = [&](UINT message, WPARAM) {
            if (message == WM_INITDIALOG)
                PostMessageW(dialog.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // After DoModal returns, the dialog object no longer holds a window.
        EXPECT_EQ(dialog.Handle(), nullptr);

        DialogTemplate visible = PopupTemplate(L"modeless");
        visible.style |= WS_VISIBLE;
        Dialog modeless(visible);
        ASSERT_TRUE(modeless.Create());
        EXPECT_TRUE(IsWindowVisible(modeless.Handle()));
        // WM_CLOSE on a modeless dialog ends it by hiding the window, not by destroying it.
        SendMessageW(modeless.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(modeless.Handle())); // ended, hidden, still there until destroyed
        EXPECT_FALSE(IsWindowVisible(modeless.Handle()));
    }).join();
}

TEST(Dialog, ModalLoopEndsAtOnceWhenASentMessageDestroysItsWindow)
{
    // A popup rather than the main window, whose end would post the thread's quit request.
    struct PopupThread : GuiThread {
        RecordingDialog dialog{L"popup"};
        std::atomic<INT_PTR> result{0};
        bool InitInstance() override
        {
            result = dialog.DoModal();
            return false;
        }
    };
    PopupThread thread;
    // Set before the thread starts, so it is in place for every message the dialog receives.
    thread.dialog.onMessage = [&](UINT message, WPARAM) {
        if (message == WM_USER + 7)
            DestroyWindow(thread.dialog.Handle());
    };
    auto initialised = thread.dialog.initialised.get_future();
    thread.SetAutoDelete(false);
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(Ready(initialised));
    HWND hwnd = initialised.get();

    DWORD_PTR answer = 0;
    // The window is destroyed during the send, while the modal loop is waiting for messages.
    ASSERT_NE(SendMessageTimeoutW(hwnd, WM_USER + 7, 0, 0, SMTO_NORMAL, kGuardMs, &answer), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // Nothing else is posted to the thread: the loop has to notice the end of its window by itself.
    const bool ended = thread.WaitForEnd(kGuardMs);
    EXPECT_TRUE(ended);
    // If the loop missed the end, a WM_NULL wakes it so the thread can still finish before the
    // thread object goes out of scope.
    if (!ended) {
        PostThreadMessageW(thread.ThreadId(), WM_NULL, 0, 0);
        thread.WaitForEnd(kGuardMs);
    }
    // A modal loop whose window was destroyed rather than ended reports -1.
    EXPECT_EQ(thread.result.load(), -1);
}
