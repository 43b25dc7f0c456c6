// paneHost: the window manager's program: builds the application object and runs it.

#include "app/WindowCloser.h"
#include "app/paneShell.h"
#include "os/kernel/Text.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(os::kernel::Utf8ToWide(argv[i]));

    // A stop request from the terminal or the system closes the windows, as a person closing them would.
    CWindowCloser::Install();

    CPaneShellApp app;
    app.SetArguments(std::move(arguments));
    // The exit code is what the framework's ExitInstance returns: always 0.
    return app.Execute();
}
