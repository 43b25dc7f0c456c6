// WakeSignal: a move-only signal that any thread raises and that a poll loop waits for as a readable
// descriptor (Linux eventfd).
#pragma once

#include "os/Win32Types.h"

namespace os::winsock {

// Raise may be called from any thread; Fd and Clear belong to the thread that waits.
class WakeSignal {
public:
    WakeSignal() = default;
    ~WakeSignal() { Close(); }
    WakeSignal(WakeSignal&& other) noexcept;
    WakeSignal& operator=(WakeSignal&& other) noexcept;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Answers 0 or the Win32 code of the failure.
    DWORD Open();
    void Close();
    bool Valid() const { return m_fd >= 0; }
    // Readable while raised.
    int Fd() const { return m_fd; }

    void Raise();
    // Lowers the signal; raises that come later are seen by the next wait.
    void Clear();

private:
    int m_fd = -1;
};

} // namespace os::winsock
