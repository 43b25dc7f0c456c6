// Application: the framework's application object: the process's main thread as a GUI thread, with the
// start-up and exit steps a derived class fills in.
#pragma once

#include <string>

#include "os/ui/GuiThread.h"

namespace os::ui {

// One per process, made and run on the main thread. Execute runs InitInstance; when that returns true, the
// message loop until WM_QUIT; and ExitInstance in every case, whose result Execute returns (the process's
// exit code). An application that does all its work in InitInstance returns false from it.
class Application : public GuiThread {
public:
    Application();
    ~Application() override;

    // The application object of the process, or null.
    static Application* Current();

    int Execute();

    // The registry root an application names for its settings.
    void SetRegistryKey(std::wstring key) { m_registryKey = std::move(key); }
    const std::wstring& RegistryKey() const { return m_registryKey; }

private:
    std::wstring m_registryKey;
};

} // namespace os::ui
