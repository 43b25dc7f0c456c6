// WindowCloser: closes the application's windows when the person or the system asks the process to stop
// (Ctrl+C at its terminal, or a SIGTERM).
#pragma once

// The stand-in for a person closing every window of the user interface: each window that stands on its own
// (a top-level window of this process without an owner, which for a UI thread is its invisible main window)
// is posted WM_CLOSE, exactly as closing it would. The windows then end the way any closed window ends, and
// when the last one has gone the window manager stops as it always does. A request that comes while no
// window is open (before the first command, or between windows) ends the command read loop instead, so the
// process still stops in order.
class CWindowCloser {
public:
    // Registers the console control handler; true when it is in place.
    static bool Install();
    // Posts WM_CLOSE to every such window; returns how many were posted to.
    static unsigned CloseAllWindows();
};
