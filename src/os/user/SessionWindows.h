// SessionWindows: windows that other processes of the session can find and post to, and window messages
// registered by name for the whole session (RegisterWindowMessageW).
//
// The window system of a process (WinUser.h) knows only that process's windows. A window that other
// processes must reach (a session agent's message window, say) is published: its class name and text are
// listed in the session's window folder (<host root>/sessions/<session>/windows, readable by its owner only)
// beside a datagram socket of its own, and a thread of the publishing process posts what arrives on that socket
// to the window's queue with PostMessageW. Find looks at the calling process's windows first (FindWindowW) and
// then at the published windows of live processes; a window of another process comes back as a handle that
// only Post understands (it carries that process's id). A listing names the start time of its process beside
// its pid: a listing whose process has ended (one killed before it could withdraw it), also when its pid now
// names another process, is skipped and removed by Find, and Post refuses its handle. Only the message and its two parameters cross; a
// parameter that is a pointer means nothing in the other process.
#pragma once

#include "os/user/UserTypes.h"

#include <memory>

// The same name (compared case-insensitively) gives the same value, from 0xC000 on, in every process of the
// session; 0 with the last error set when the session's list cannot be read or written, or the name is empty.
UINT RegisterWindowMessageW(LPCWSTR name);

namespace os::user {

class SessionWindows {
public:
    // Withdraws its window from the session when destroyed (before the window is destroyed, or with it).
    class Publication {
    public:
        Publication();
        ~Publication();
        Publication(Publication&& other) noexcept;
        Publication& operator=(Publication&& other) noexcept;
        Publication(const Publication&) = delete;
        Publication& operator=(const Publication&) = delete;

        bool Valid() const { return m_state != nullptr; }
        // Withdraws the window now.
        void Reset();

    private:
        friend class SessionWindows;
        struct State;
        std::unique_ptr<State> m_state;
    };

    // An invalid publication (with the last error set) when the window is not a top-level window of this
    // process or the session folder cannot be written.
    static Publication Publish(HWND hwnd);

    // A window of this process (FindWindowW) or else a published window of another live process of the
    // session, with this class (null: any) and text (null: any); null with ERROR_FILE_NOT_FOUND when none.
    static HWND Find(LPCWSTR className, LPCWSTR windowName);

    // PostMessageW for a window Find gave: a window of this process, or one published by another process.
    // FALSE with ERROR_INVALID_WINDOW_HANDLE when that window is no longer published.
    static BOOL Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace os::user
