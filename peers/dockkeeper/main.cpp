// dockkeeper: the session agent stand-in: starts paneHost with a host pipe and feeds it window commands.
// DockKeeperOptions::Usage() describes the command line and what is reported.

#include "DockKeeperOptions.h"
#include "LauncherWindow.h"
#include "PaneHostSession.h"

#include "os/kernel/Clock.h"
#include "os/kernel/Module.h"
#include "os/kernel/Text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr DWORD kInfinite = 0xFFFFFFFF;

bool g_timestamps = false;
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// Reports come from the main thread and from the launcher window's thread, one whole line at a time.
std::mutex g_reportLock;

void Report(std::string line)
{
    std::lock_guard lock(g_reportLock);
    if (g_timestamps) {
        auto elapsed = std::chrono::steady_clock::now() - g_start;
        line += " t=" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    }
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring DefaultPaneHost()
{
    wchar_t path[4096];
    DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    std::wstring self(path, length);
    std::size_t slash = self.find_last_of(L'/');
    return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + L"paneHost";
}

// Lines of the command source, one at a time; with a look-ahead when the last command must be known.
class LineSource {
public:
    explicit LineSource(std::istream& in) : m_in(in) {}
    std::optional<std::string> Next()
    {
        std::string line;
        if (!std::getline(m_in, line))
            return std::nullopt;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    std::istream& m_in;
};

class Feeder {
public:
    Feeder(const DockKeeperOptions& options, PaneHostSession& session) : m_options(options), m_session(session) {}

    // Runs every line of `source`; false when a write failed (paneHost no longer reads). Only --cut-last needs
    // to know which command is the last, so only then is a line read ahead (an interactive source would
    // otherwise hold each command back until the next one is typed).
    bool Run(LineSource& source)
    {
        std::optional<std::string> line = source.Next();
        while (line) {
            std::optional<std::string> next;
            if (m_options.cutLast)
                next = source.Next();
            if (!line->empty() && (*line)[0] == '#') {
                if (!Flush(false))
                    return false;
                Directive(*line);
            } else {
                m_block.push_back(*line);
                bool last = m_options.cutLast && !next.has_value();
                if (m_block.size() >= m_options.blockSize || last) {
                    if (!Flush(last))
                        return false;
                }
            }
            line = m_options.cutLast ? std::move(next) : source.Next();
        }
        return Flush(false);
    }

    std::uint32_t Commands() const { return m_commands; }
    bool AllAcknowledged() const { return m_allAcknowledged; }

private:
    void Directive(const std::string& line)
    {
        if (line.rfind("#sleep ", 0) == 0) {
            Sleep(static_cast<DWORD>(std::strtoul(line.c_str() + 7, nullptr, 10)));
        } else if (line == "#close") {
            m_session.RequestClose();
            Report("close requested");
        }
    }

    // Writes the pending block; with `cutLast` its last command is written only half, without its NUL.
    bool Flush(bool cutLast)
    {
        if (m_block.empty())
            return true;
        std::vector<std::uint8_t> bytes;
        DWORD whole = 0;
        for (std::size_t i = 0; i < m_block.size(); ++i) {
            bool cut = cutLast && i + 1 == m_block.size();
            std::vector<std::uint8_t> command = PaneHostSession::Encode(m_block[i], !cut);
            if (cut)
                command.resize(command.size() / 4 * 2); // whole code units, about half of them
            else
                ++whole;
            bytes.insert(bytes.end(), command.begin(), command.end());
        }
        m_block.clear();
        DWORD error = 0;
        if (!m_session.Write(bytes, m_options.splitBytes, m_options.pauseMs, error)) {
            Report("write failed error=" + std::to_string(error));
            return false;
        }
        m_commands += whole;
        if (m_options.waitForAcks && whole > 0) {
            switch (m_session.WaitForAcks(m_commands, m_options.ackTimeoutMs)) {
            case PaneHostSession::AckWait::Acknowledged:
                Report("ack " + std::to_string(m_session.Acks()));
                break;
            case PaneHostSession::AckWait::TimedOut:
                m_allAcknowledged = false;
                Report("ack timeout got=" + std::to_string(m_session.Acks()) +
                       " expected=" + std::to_string(m_commands));
                break;
            case PaneHostSession::AckWait::PaneHostExited:
                m_allAcknowledged = false;
                Report("ack missing, paneHost exited got=" + std::to_string(m_session.Acks()) +
                       " expected=" + std::to_string(m_commands));
                break;
            }
        }
        return true;
    }

    const DockKeeperOptions& m_options;
    PaneHostSession& m_session;
    std::vector<std::string> m_block;
    std::uint32_t m_commands = 0;
    bool m_allAcknowledged = true;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<DockKeeperOptions> options = DockKeeperOptions::Parse(argc, argv);
    if (!options)
        return 2;
    g_timestamps = options->timestamps;

    std::ifstream file;
    std::istream* in = &std::cin;
    if (!options->commandFile.empty() && options->commandFile != "-") {
        file.open(options->commandFile);
        if (!file) {
            std::fprintf(stderr, "dockkeeper: cannot read %s\n", options->commandFile.c_str());
            return 2;
        }
        in = &file;
    }

    // Before paneHost starts, so that a launcher it runs finds the session agent.
    auto launcherWindow = std::make_unique<LauncherWindow>([](const std::string& line) { Report(line); });

    std::wstring program =
        options->paneHostPath.empty() ? DefaultPaneHost() : os::kernel::Utf8ToWide(options->paneHostPath);
    PaneHostSession session;
    DWORD error = 0;
    const char* what = "";
    if (!session.Start(program, error, what)) {
        std::fprintf(stderr, "dockkeeper: %s failed, error %u\n", what, error);
        return 2;
    }
    Report("paneHost started pid=" + std::to_string(session.Pid()));
    if (session.EventShared())
        Report("ack event already exists: another session agent shares it");

    LineSource source(*in);
    Feeder feeder(*options, session);
    bool written = feeder.Run(source);
    if (options->closeInput)
        session.CloseInput();

    bool ok = written && feeder.AllAcknowledged();
    if (!options->exitEarly) {
        DWORD exitCode = 0;
        if (session.WaitForExit(options->waitExitMs == kInfinite ? kInfinite : options->waitExitMs, exitCode)) {
            Report("paneHost exited code=" + std::to_string(exitCode));
        } else {
            Report("paneHost still running");
            ok = false;
        }
    }
    Report("commands=" + std::to_string(feeder.Commands()) + " acks=" + std::to_string(session.Acks()));
    return ok ? 0 : 1;
}
