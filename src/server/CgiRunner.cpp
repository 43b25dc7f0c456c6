/*
 * Builds what a CGI start needs. Environment turns the request and server settings into NAME=value
 * entries. CommandLine takes the interpreter from the option or the script's "#!" line and appends
 * the absolute script path. Prepare packs both into a spawn request tied to a new socket pair. No
 * process is started here; the Launch carries the request and both socket ends to the caller.
 */
#include "server/CgiRunner.h"

#include "os/winsock/SocketPair.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace server {

namespace {

// Variables of the server's own environment that a CGI program gets as they are.
constexpr const char* kInherited[] = {"PATH", "COMSPEC", "SYSTEMROOT", "SystemDrive", "PERLLIB"};

// Collects entries under CgiRunner's count and byte limits. The first entry that would exceed
// either marks the block full, and every later entry is then dropped even if it would fit.
// Example: at 4000 bytes a 100-character entry needs 101 and is refused, and a following
// 10-character entry is refused too.
class EnvironmentBlock {
public:
    void Add(std::string entry)
    {
        if (m_full || m_entries.size() >= CgiRunner::kMaxEntries || m_bytes + entry.size() + 1 > CgiRunner::kMaxBytes) {
            m_full = true;
            return;
        }
        m_bytes += entry.size() + 1;
        m_entries.push_back(std::move(entry));
    }
    void Add(const std::string& name, const std::string& value) { Add(name + "=" + value); }
    std::vector<std::string> Take() { return std::move(m_entries); }

private:
    std::vector<std::string> m_entries;
    std::size_t m_bytes = 0;
    bool m_full = false;
};

std::vector<std::string> SplitBlanks(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// An interpreter named without a folder is looked for along PATH, as a shell would.
std::string ResolveProgram(const std::string& name)
{
    // Any slash means a path was given, relative or absolute, so PATH is not searched.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH element stands for the current folder, so "/bin::/usr/bin" also tries
        // "./name".
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

} // namespace

std::vector<std::string> CgiRunner::Environment(const CgiInvocation& invocation)
{
    const HttpRequest& request = *invocation.request;
    EnvironmentBlock block;
    block.Add("GATEWAY_INTERFACE=CGI/1.1");
    block.Add("SERVER_PROTOCOL=HTTP/1.1");
    block.Add("REDIRECT_STATUS=200");
    block.Add("SERVER_PORT", invocation.serverPort);
    block.Add("SERVER_NAME", invocation.realm);
    block.Add("SERVER_ROOT", invocation.root);
    block.Add("DOCUMENT_ROOT", invocation.root);
    block.Add("REQUEST_METHOD", request.method);
    block.Add("REMOTE_ADDR", invocation.remoteAddress);
    block.Add("REMOTE_PORT", invocation.remotePort);
    block.Add("REQUEST_URI", request.uri);
    block.Add("SCRIPT_NAME", invocation.scriptName);
    // SCRIPT_FILENAME gets only the file name ("/srv/cgi/run.pl" gives "run.pl"), while
    // PATH_TRANSLATED keeps the full path.
    std::size_t slash = invocation.scriptPath.rfind('/');
    block.Add("SCRIPT_FILENAME",
              slash == std::string::npos ? invocation.scriptPath : invocation.scriptPath.substr(slash + 1));
    block.Add("PATH_TRANSLATED", invocation.scriptPath);
    if (const std::string* type = request.Header("Content-Type"))
        block.Add("CONTENT_TYPE", *type);
    if (request.hasQuery)
        block.Add("QUERY_STRING", request.query);
    if (invocation.hasPathInfo)
        block.Add("PATH_INFO", "/" + invocation.pathInfo);
    if (const std::string* length = request.Header("Content-Length"))
        block.Add("CONTENT_LENGTH", *length);
    for (const char* name : kInherited) {
        if (const char* value = std::getenv(name))
            block.Add(name, value);
    }
    if (!invocation.remoteUser.empty()) {
        block.Add("REMOTE_USER", invocation.remoteUser);
        block.Add("AUTH_TYPE=Digest");
    }
    // The "cgi_env" option is a comma-separated list of ready NAME=value entries; empty items from
    // doubled commas are skipped.
    std::istringstream extra(invocation.extraEnvironment);
    for (std::string item; std::getline(extra, item, ',');) {
        if (!item.empty())
            block.Add(item);
    }
    // Each header becomes HTTP_ plus its upper-cased name with dashes turned to underscores, so
    // "User-Agent" gives HTTP_USER_AGENT. These come last, so they are the first dropped once the
    // limits are reached.
    for (const auto& [name, value] : request.headers) {
        std::string variable = "HTTP_";
        for (char c : name)
            variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        block.Add(variable, value);
    }
    return block.Take();
}

namespace {

// The first line of a script (without its line end), read in blocks until a line end; a "#!" line longer than
// anything an interpreter path needs stops the reading.
std::string FirstLine(const os::winsock::FileSource& file)
{
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kMaxLine = 64 * 1024;
    std::string line;
    char block[kBlock];
    // Stops at a line end, at end of file or on a read error (n <= 0), or once 64 KiB have been
    // collected.
    for (std::uint64_t offset = 0; line.size() < kMaxLine;) {
        long long n = file.Read(block, sizeof block, offset);
        if (n <= 0)
            break;
        std::string_view text(block, static_cast<std::size_t>(n));
        std::size_t end = text.find('\n');
        line.append(text.substr(0, end));
        // Only a "#!" line matters; anything else is known to be no interpreter line after two bytes.
        if (end != std::string_view::npos || line.size() < 2 || line.compare(0, 2, "#!") != 0)
            break;
        offset += static_cast<std::uint64_t>(n);
    }
    return line;
}

} // namespace

std::vector<std::string> CgiRunner::CommandLine(const std::string& scriptPath, const std::string& interpreter,
                                                const os::winsock::FileSource* opened)
{
    std::vector<std::string> command;
    if (!interpreter.empty()) {
        command = SplitBlanks(interpreter);
    } else {
        os::winsock::FileSource own;
        // A script that cannot be opened yields an empty first line and so runs without an
        // interpreter.
        if (!opened && own.Open(scriptPath) == 0)
            opened = &own;
        std::string firstLine = opened ? FirstLine(*opened) : std::string();
        if (firstLine.rfind("#!", 0) == 0) {
            // The line starts with "#!", so back() always has a character. A CRLF line end's CR is
            // dropped so it does not stick to the last word. Example: "#!/usr/bin/perl -w\r" gives
            // "/usr/bin/perl", "-w", then the script.
            if (firstLine.back() == '\r')
                firstLine.pop_back();
            command = SplitBlanks(firstLine.substr(2));
        }
    }
    if (!command.empty())
        command.front() = ResolveProgram(command.front());
    // The program runs in its own folder, where a path relative to the engine's folder would name nothing.
    std::error_code ec;
    std::filesystem::path absolute = scriptPath.empty() || scriptPath.front() == '/'
                                         ? std::filesystem::path(scriptPath)
                                         : std::filesystem::absolute(scriptPath, ec);
    // If absolute() fails, the path is passed as given; an empty path stays empty.
    command.push_back(ec ? scriptPath : absolute.string());
    return command;
}

std::string CgiRunner::CommandText(const std::vector<std::string>& command)
{
    std::string text;
    for (const auto& word : command)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

int CgiRunner::Prepare(const CgiInvocation& invocation, std::vector<std::string> command, Launch& launch)
{
    os::winsock::SocketPair pair;
    if (pair.Create() != 0)
        return errno ? errno : EMFILE;

    launch.request = os::kernel::SpawnRequest();
    // Precondition: command is not empty. The program is copied from front() before the vector is
    // moved into arguments.
    launch.request.program = command.front();
    launch.request.arguments = std::move(command);
    // The program sees only the entries built by Environment, not the engine's own environment.
    launch.request.inheritEnvironment = false;
    launch.request.environment = Environment(invocation);
    std::size_t slash = invocation.scriptPath.rfind('/');
    // The script's folder ("/" for a script at the top); empty keeps the engine's own.
    if (slash != std::string::npos)
        launch.request.workingDirectory = invocation.scriptPath.substr(0, slash == 0 ? 1 : slash);
    // Standard input and output both map to the child's socket end; standard error is not
    // redirected here.
    launch.request.descriptors = {{0, pair.childEnd.Fd()}, {1, pair.childEnd.Fd()}};
    launch.request.newProcessGroup = true;
    launch.channel = std::move(pair.parentEnd);
    launch.childEnd = std::move(pair.childEnd);
    return 0;
}

} // namespace server
