// CgiRunner: starts a CGI program for a request: its environment block, its command line (an interpreter
// from "cgi_interp" or the program's "#!" line) and the socket pair that carries its input and output.
#pragma once

#include "os/kernel/Spawn.h"
#include "os/winsock/FileSource.h"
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

    // What starts a program: the spawn request and both ends of the socket pair that carries its input and
    // output.
    struct Launch {
        os::kernel::SpawnRequest request;
        os::winsock::Socket channel;  // the engine's end, non-blocking
        os::winsock::Socket childEnd; // the program's standard input and output; close it once started
    };

    // The program and arguments that run the script: the interpreter (with its arguments) when one is set or
    // named on a "#!" first line, then the script; the script alone otherwise. The first line is read from
    // `opened` when the script is already open, else from the file.
    static std::vector<std::string> CommandLine(const std::string& scriptPath, const std::string& interpreter,
                                                const os::winsock::FileSource* opened = nullptr);

    // Everything to start the program of `command` in its own process group, in the script's folder, with
    // standard input and output on one end of a new socket pair. Answers 0 or the errno value of the failure.
    static int Prepare(const CgiInvocation& invocation, std::vector<std::string> command, Launch& launch);

    // The command line as one text, for the log.
    static std::string CommandText(const std::vector<std::string>& command);
};

} // namespace server
