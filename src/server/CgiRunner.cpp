#include "server/CgiRunner.h"

#include "os/winsock/SocketPair.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace server {

namespace {

// Variables of the server's own environment that a CGI program gets as they are.
constexpr const char* kInherited[] = {"PATH", "COMSPEC", "SYSTEMROOT", "SystemDrive", "PERLLIB"};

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
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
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
    std::istringstream extra(invocation.extraEnvironment);
    for (std::string item; std::getline(extra, item, ',');) {
        if (!item.empty())
            block.Add(item);
    }
    for (const auto& [name, value] : request.headers) {
        std::string variable = "HTTP_";
        for (char c : name)
            variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        block.Add(variable, value);
    }
    return block.Take();
}

std::vector<std::string> CgiRunner::CommandLine(const std::string& scriptPath, const std::string& interpreter)
{
    std::vector<std::string> command;
    if (!interpreter.empty()) {
        command = SplitBlanks(interpreter);
    } else {
        std::ifstream file(scriptPath, std::ios::binary);
        std::string firstLine;
        if (file && std::getline(file, firstLine) && firstLine.rfind("#!", 0) == 0) {
            if (!firstLine.empty() && firstLine.back() == '\r')
                firstLine.pop_back();
            command = SplitBlanks(firstLine.substr(2));
        }
    }
    if (!command.empty())
        command.front() = ResolveProgram(command.front());
    command.push_back(scriptPath);
    return command;
}

int CgiRunner::Start(const CgiInvocation& invocation, os::kernel::ChildProcess& child, os::winsock::Socket& channel,
                     std::string& commandText)
{
    std::vector<std::string> command = CommandLine(invocation.scriptPath, invocation.interpreter);
    commandText.clear();
    for (const auto& word : command)
        commandText += (commandText.empty() ? "" : " ") + word;

    os::winsock::SocketPair pair;
    if (pair.Create() != 0)
        return errno ? errno : EMFILE;

    os::kernel::SpawnRequest spawn;
    spawn.program = command.front();
    spawn.arguments = command;
    spawn.inheritEnvironment = false;
    spawn.environment = Environment(invocation);
    spawn.workingDirectory = std::filesystem::path(invocation.scriptPath).parent_path().string();
    spawn.descriptors = {{0, pair.childEnd.Fd()}, {1, pair.childEnd.Fd()}};
    spawn.newProcessGroup = true;
    int rc = os::kernel::ChildProcess::Start(spawn, child);
    if (rc != 0)
        return rc;
    channel = std::move(pair.parentEnd);
    return 0;
}

} // namespace server
