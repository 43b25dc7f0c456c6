// orsa: the platform service stand-in. Without arguments it serves (under the service manager, or run by a
// person); "--install" defines it as the service "orsa" in the host root's registry.

#include "OrsaService.h"
#include "ServiceLog.h"

#include "os/registry/Elevation.h"
#include "os/registry/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Self-pipe: the signal handler writes one byte to the write end, and the read end is passed to
// OrsaService::Run as its stop signal.
int g_stopPipe[2] = {-1, -1};

void OnStop(int)
{
    // Only write is called in the handler, and write may be used inside a signal handler; its
    // result is ignored because nothing can be done about a failure from there.
    char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
}

const char* kUsage =
    "usage: orsa [--never-ready] [--answer-delay MS] [--idle-timeout MS] [--io-timeout MS]\n"
    "       orsa --install [options] | orsa --help\n"
    "Serves the platform's client library on <host root>/run/orsa/orsa.sock (the host root is $PANEHOST_ROOT,\n"
    "else $HOME/.panehost) until SIGTERM or SIGINT, and sets the event\n"
    "\"Global\\\\EVENT_ID_CORVANE_OCLI_AUTO_START_ORSA_SUCCESS\" once it listens. It logs into the platform's\n"
    "debug folder (OrsaService_<date>.log). It does not start while another instance serves there (exit status\n"
    "3), nor in a socket folder that is a symbolic link or another user's (exit status 1).\n"
    "  --install      define the service \"orsa\" (HKLM System\\CurrentControlSet\\Services\\orsa: ImagePath is this\n"
    "                 program with the options given after --install, Start 3) and exit; needs administrator\n"
    "                 rights (PANEHOST_ELEVATED=1)\n"
    "  --never-ready  listen and serve but never set the event (a service that never becomes ready)\n"
    "  --answer-delay MS  wait MS milliseconds before answering each command (a slow service)\n"
    "  --idle-timeout MS  close a connection idle for MS milliseconds (default 120000)\n"
    "  --io-timeout MS    drop a client that leaves a request unfinished, or its answers untaken, for MS\n"
    "                     milliseconds (default 10000)\n";

int Install(const std::string& options)
{
    if (!os::registry::Elevation::IsAdministrator()) {
        std::fputs("orsa: defining a service needs administrator rights (run it with PANEHOST_ELEVATED=1)\n", stderr);
        return 1;
    }
    char self[PATH_MAX];
    // readlink does not add a terminating null, so the string is built from the returned length; a
    // result of 0 or -1 means no path was read.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fputs("orsa: cannot find its own program\n", stderr);
        return 1;
    }
    // The program path is quoted so that spaces in it survive, and options already begins with a
    // space, so "/usr/bin/orsa" with " --never-ready" becomes "\"/usr/bin/orsa\" --never-ready".
    std::string image = "\"" + std::string(self, static_cast<std::size_t>(length)) + "\"" + options;
    std::wstring wideImage(image.begin(), image.end());
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\orsa", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "orsa: cannot create the service key, error %d\n", status);
        return 1;
    }
    DWORD start = 3;
    status = RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(wideImage.c_str()),
                            static_cast<DWORD>((wideImage.size() + 1) * sizeof(wchar_t)));
    // Start is written only if ImagePath succeeded, and the key is closed on both outcomes before
    // status is checked.
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "orsa: cannot write the service key, error %d\n", status);
        return 1;
    }
    std::printf("service orsa installed: %s\n", image.c_str());
    return 0;
}

// The option's value in `options`, or null for an option that takes no milliseconds.
unsigned* TimeOption(orsa::OrsaService::Options& options, const char* name)
{
    if (std::strcmp(name, "--answer-delay") == 0)
        return &options.answerDelayMs;
    if (std::strcmp(name, "--idle-timeout") == 0)
        return &options.idleTimeoutMs;
    if (std::strcmp(name, "--io-timeout") == 0)
        return &options.ioTimeoutMs;
    return nullptr;
}

bool ReadMilliseconds(const char* text, unsigned& value)
{
    char* end = nullptr;
    errno = 0;
    unsigned long parsed = std::strtoul(text, &end, 10);
    // Accepts only a whole decimal number from 0 to 86400000 (one day). Empty text, trailing
    // characters such as "10ms", overflow and a leading '-' (which strtoul would otherwise negate)
    // are all refused.
    if (end == text || *end != '\0' || errno != 0 || parsed > 24ul * 3600 * 1000 || text[0] == '-')
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    orsa::OrsaService::Options options;
    bool install = false;
    std::string installOptions;
    // Options after --install are still parsed and checked, and each accepted one is also added to
    // installOptions so the installed command line repeats it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--install") == 0) {
            install = true;
        } else if (std::strcmp(argv[i], "--never-ready") == 0) {
            options.announceReady = false;
            installOptions += " --never-ready";
        } else if (unsigned* milliseconds = TimeOption(options, argv[i]); milliseconds && i + 1 < argc &&
                                                                            ReadMilliseconds(argv[i + 1], *milliseconds)) {
            installOptions += std::string(" ") + argv[i] + " " + argv[i + 1];
            ++i;
        } else {
            // An unknown argument or a time option without a valid value prints usage to stderr
            // and exits 2; --help prints it to stdout and exits 0.
            std::fputs(kUsage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (install)
        return Install(installOptions);

    // The pipe must exist before the handlers are installed, because OnStop writes to its write
    // end.
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Ignoring SIGPIPE makes a write to a client that has gone away fail with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    orsa::ServiceLog::Open();
    int code = 0;
    {
        orsa::OrsaService service(options);
        code = service.Run(g_stopPipe[0]);
    }
    orsa::ServiceLog::Close();
    return code;
}
