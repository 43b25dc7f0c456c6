/*
 * Expands a page by finding each "<!--#" ... "-->" pair, copying the text around it and
 * dispatching include and exec directives. Process and Include call each other, with level
 * counting the nesting. Include resolves a target against the root ("virtual") or the including
 * page's folder, and refuses targets outside canonicalRoot or named .htpasswd. Exec runs the
 * command through /bin/sh -c over a socket pair until end of output, the time limit, the output
 * cap or a stop request. Failures go to the report callback, never into the page.
 */
#include "server/SsiProcessor.h"

#include "os/kernel/Spawn.h"
#include "os/winsock/Poller.h"
#include "os/winsock/SocketPair.h"
#include "server/RequestPath.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace server {

namespace {

constexpr std::string_view kOpen = "<!--#";
constexpr std::string_view kClose = "-->";

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Reads `name="value"`, `name=value` or `"value"`; the name (possibly empty) and the value.
bool ParseArgument(std::string_view arguments, std::string& name, std::string& value)
{
    // Example: ` virtual="/a.html" ` gives the head "virtual=", so the name is "virtual" and the
    // value is "/a.html"; `"x"` gives an empty name. Text after the closing quote is ignored, and
    // an empty value counts as failure.
    arguments = TrimBlanks(arguments);
    std::size_t quote = arguments.find('"');
    if (quote == std::string_view::npos)
        return false;
    std::size_t close = arguments.find('"', quote + 1);
    if (close == std::string_view::npos)
        return false;
    std::string_view head = TrimBlanks(arguments.substr(0, quote));
    if (!head.empty()) {
        if (head.back() != '=')
            return false;
        head.remove_suffix(1);
        head = TrimBlanks(head);
    }
    name.assign(head);
    value.assign(arguments.substr(quote + 1, close - quote - 1));
    return !value.empty();
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno still holds the reason the open failed, which goes into the message.
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    content = buffer.str();
    return true;
}

} // namespace

void SsiProcessor::Error(const std::string& message)
{
    if (m_settings.report)
        m_settings.report(message);
}

bool SsiProcessor::Run(const std::string& path, std::string& out)
{
    return Process(path, 0, out);
}

bool SsiProcessor::Process(const std::string& path, int level, std::string& out)
{
    std::string content;
    std::string error;
    if (!ReadWholeFile(path, content, error)) {
        Error("ssi: fopen(" + path + "): " + error);
        return false;
    }
    std::string_view rest = content;
    for (;;) {
        // A directive without "-->" is copied through unchanged from its "<!--#" onwards.
        std::size_t start = rest.find(kOpen);
        if (start == std::string_view::npos) {
            out.append(rest);
            return true;
        }
        out.append(rest.substr(0, start));
        std::size_t end = rest.find(kClose, start + kOpen.size());
        if (end == std::string_view::npos) {
            out.append(rest.substr(start));
            return true;
        }
        std::string_view directive = rest.substr(start + kOpen.size(), end - start - kOpen.size());
        rest.remove_prefix(end + kClose.size());
        // The rest of the directive is passed on, e.g. "include virtual=..." leaves " virtual=..."
        // for ParseArgument.
        if (directive.rfind("include", 0) == 0)
            Include(directive.substr(7), path, level, out);
        else if (directive.rfind("exec", 0) == 0)
            Exec(directive.substr(4), path, out);
        // Other directives (comments, echo, config) produce nothing.
    }
}

void SsiProcessor::Include(std::string_view arguments, const std::string& currentPath, int level, std::string& out)
{
    std::string name;
    std::string value;
    if (!ParseArgument(arguments, name, value) || (name != "virtual" && name != "file" && !name.empty())) {
        Error("ssi: bad #include: [" + std::string(arguments) + "]");
        return;
    }
    // The page itself is level 0, so includes at levels 1 to 5 are expanded and one at level 6 is
    // refused.
    if (level + 1 >= kMaxNesting) {
        Error("ssi: #include: maximum nested level reached");
        return;
    }
    std::string target;
    if (name == "virtual") {
        std::string normalized;
        // Any refusal from Normalize tests true here; an empty result means success.
        if (RequestPath::Normalize(value, normalized)) {
            Error("ssi: bad #include: [" + std::string(arguments) + "]");
            return;
        }
        target = m_settings.root + normalized;
    } else {
        // "file" (and the bare form) names a file relative to the including page.
        std::string folder = std::filesystem::path(currentPath).parent_path().string();
        // ParseArgument never returns an empty value, so front() is valid. An absolute value is
        // used as given and is still checked below.
        target = value.front() == '/' ? value : folder + "/" + value;
    }
    // The check runs after symbolic links are resolved, so a link inside the root that points
    // outside it is refused too.
    if (!RequestPath::StaysBelow(m_settings.canonicalRoot, target) || RequestPath::NamesPasswordFile(target)) {
        Error("ssi: fopen(" + target + "): Permission denied");
        return;
    }
    // Files the callback marks as includes are expanded recursively; all others are copied raw.
    if (m_settings.isSsi && m_settings.isSsi(target)) {
        Process(target, level + 1, out);
        return;
    }
    std::string content;
    std::string error;
    if (!ReadWholeFile(target, content, error)) {
        Error("ssi: fopen(" + target + "): " + error);
        return;
    }
    out += content;
}

void SsiProcessor::Exec(std::string_view arguments, const std::string& currentPath, std::string& out)
{
    std::string name;
    std::string command;
    if (!ParseArgument(arguments, name, command) || (name != "cmd" && !name.empty())) {
        Error("ssi: bad exec(" + std::string(arguments) + ")");
        return;
    }
    os::winsock::SocketPair pair;
    os::kernel::ChildProcess child;
    os::kernel::SpawnRequest spawn;
    spawn.program = "/bin/sh";
    spawn.arguments = {"/bin/sh", "-c", command};
    spawn.workingDirectory = std::filesystem::path(currentPath).parent_path().string();
    spawn.newProcessGroup = true;
    if (pair.Create() != 0) {
        Error("ssi: popen(" + command + ")");
        return;
    }
    // The child's standard input and output both use its end of the pair, so everything it prints
    // comes back through parentEnd.
    spawn.descriptors = {{0, pair.childEnd.Fd()}, {1, pair.childEnd.Fd()}};
    if (os::kernel::ChildProcess::Start(spawn, child) != 0) {
        Error("ssi: popen(" + command + ")");
        return;
    }
    // Closing the parent's copy of the child end lets a read see end of output once the child
    // exits; shutting down sending gives the child end of input at once.
    pair.childEnd.Close();
    (void)pair.parentEnd.ShutdownSend();

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExecTimeLimitMs);
    std::size_t produced = 0;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The loop ends at the deadline, at kMaxExecOutput bytes, or on a stop request, whichever
        // comes first.
        if (left.count() <= 0 || produced >= kMaxExecOutput || m_settings.stop.stop_requested())
            break;
        os::winsock::Poller poller;
        poller.Add(pair.parentEnd.Fd(), os::winsock::Poller::kReadable);
        DWORD error = 0;
        // Short waits, so that a stop request is seen soon.
        int ready = poller.Wait(static_cast<int>(std::min<long long>(left.count(), kStopCheckMs)), error);
        // Each wait lasts at most kStopCheckMs: with 120 ms left it waits 50, with 30 ms left it
        // waits 30.
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        auto result = pair.parentEnd.Receive(buffer, sizeof buffer);
        if (result.WouldBlock())
            continue;
        if (result.Failed() || result.bytes == 0)
            break;
        // Output is cut at the cap: with 1048000 bytes already kept and 4096 read, only 576 are
        // appended.
        std::size_t take = std::min(result.bytes, kMaxExecOutput - produced);
        out.append(buffer, take);
        produced += take;
    }
    // A command that outlived its time or printed too much is stopped with everything it started.
    if (!child.Wait(0)) {
        // The child is waited for after the kill, so it is reaped before the function returns.
        child.Kill();
        child.Wait(-1);
    }
}

} // namespace server
