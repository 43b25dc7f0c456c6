// CgiRunner: starts a CGI program for a request: its environment block, its command line (an interpreter
// from "cgi_interp" or the program's "#!" line) and the socket pair that carries its input and output.
#pragma once

#include "os/kernel/Spawn.h"
#include "os/winsock/Socket.h"
#include "server/HttpRequest.h"

#include <string>
#include <vector>

namespace server {

struct CgiInvocation {
    const HttpRequest* request = nullptr;
    std::string scriptPath;  // the program file
    std::string scriptName;  // its path below the document root
    std::string pathInfo;    // what followed the program's name in the path
    bool hasPathInfo = false;
    std::string root;
    std::string realm;
    std::string serverPort;
    std::string remoteAddress;
    std::string remotePort;
    std::string remoteUser;  // after a digest login
    std::string interpreter; // the "cgi_interp" option
    std::string extraEnvironment; // the "cgi_env" option
};

class CgiRunner {
public:
    static constexpr std::size_t kMaxEntries = 62;
    static constexpr std::size_t kMaxBytes = 4096;

    // The environment block in its fixed order; entries past the limits (count, and bytes counting each
    // entry's terminating NUL) are dropped.
    static std::vector<std::string> Environment(const CgiInvocation& invocation);

    // The program and arguments that run the script: the interpreter (with its arguments) when one is set or
    // named on a "#!" first line, then the script; the script alone otherwise.
    static std::vector<std::string> CommandLine(const std::string& scriptPath, const std::string& interpreter);

    // Starts the program in its own process group, in the script's folder, with standard input and output on
    // one end of a new socket pair whose other end is returned. Answers 0 or the errno value of the failure;
    // `commandText` receives the command line for the log.
    static int Start(const CgiInvocation& invocation, os::kernel::ChildProcess& child, os::winsock::Socket& channel,
                     std::string& commandText);
};

} // namespace server
