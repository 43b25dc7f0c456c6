#include "os/ui/Application.h"

#include <atomic>

namespace os::ui {

namespace {

// The process has one application, as it has one main thread.
std::atomic<Application*> g_application{nullptr};

} // namespace

Application::Application()
{
    SetAutoDelete(false);
    Application* expected = nullptr;
    g_application.compare_exchange_strong(expected, this);
}

Application::~Application()
{
    Application* expected = this;
    g_application.compare_exchange_strong(expected, nullptr);
}

Application* Application::Current()
{
    return g_application.load();
}

int Application::Execute()
{
    MakeCurrent();
    return RunSteps();
}

} // namespace os::ui
