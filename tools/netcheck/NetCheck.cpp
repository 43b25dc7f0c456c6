// netcheck: a tool for people diagnosing proxies. It runs the same code the window manager runs and prints
// what that code decided, from the debug log it wrote.
//
//   netcheck pac <pac-file> <url>        the proxy list the PAC file gives for the URL
//   netcheck connect <url> [seconds]     the connection check with the user's proxy settings of the host root
#include "diag/TraceKit.h"
#include "net/FilePAC.h"
#include "net/NetCfg.h"
#include "os/kernel/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kUsageText = "usage: netcheck pac <pac-file> <url>\n"
                                   "       netcheck connect <url> [seconds]   (default 10 seconds)\n"
                                   "The host root is $PANEHOST_ROOT; the user's proxy settings are read from its HKCU.\n";

int Usage()
{
    std::cerr << kUsageText;
    return 2;
}

// Whole seconds from 1 up, written without anything around them.
bool ReadSeconds(const char* text, int& seconds)
{
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 3600)
        return false;
    seconds = static_cast<int>(value);
    return true;
}

// Points the debug log at a folder of its own for the run, and prints the records afterwards.
class RunLog {
public:
    RunLog()
    {
        char pattern[] = "/tmp/netcheck-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        std::ofstream(m_folder / "tracelevels.conf") << "*=2\n";
        diag::TraceKit& kit = diag::TraceKit::Instance();
        ORSA_LOG_HANDLE handle = kit.ConstructServer(m_folder.wstring());
        m_ready = handle && kit.SetLogFilePath(handle, m_folder.wstring(), L"Orsa") == 0x20FF0000u;
        if (!m_ready)
            std::cerr << "netcheck: the debug log library (tracekit.so) is not available; decisions are not shown\n";
    }
    ~RunLog()
    {
        diag::TraceKit& kit = diag::TraceKit::Instance();
        if (ORSA_LOG_HANDLE handle = kit.DefaultHandle())
            kit.Destroy(handle);
        if (!m_folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
        }
    }

    // Each record's text, with entry and exit records left out unless `verbose`.
    void Print(bool verbose) const
    {
        if (!m_ready)
            return;
        static const std::regex shape(R"(\S+ \S+ pid=\d+ tid=\d+ level=(\d+) \[[^\]]*\] \S*:\d+ (.*))");
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            if (entry.path().extension() != ".log")
                continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (!std::regex_match(line, m, shape))
                    continue;
                std::string text = m[2].str();
                if (!verbose && (text.rfind("==> ", 0) == 0 || text.rfind("<== ", 0) == 0))
                    continue;
                std::cout << (m[1].str() == "5" ? "  ! " : "  - ") << text << "\n";
            }
        }
    }

private:
    std::filesystem::path m_folder;
    bool m_ready = false;
};

std::string AsFileUrl(const std::string& location)
{
    if (location.find("://") != std::string::npos)
        return location;
    return "file://" + std::filesystem::absolute(location).string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kUsageText;
        return 0;
    }
    bool verbose = std::getenv("NETCHECK_VERBOSE") != nullptr;
    if (command == "pac" && argc == 4) {
        std::string location = AsFileUrl(argv[2]);
        char answer[kFilePacResultChars] = {};
        int rc;
        {
            RunLog log;
            rc = GetProxyServerByFilePacA(argv[3], location.c_str(), answer);
            if (rc != 0) {
                std::cout << "the PAC file gave no answer for " << argv[3] << ":\n";
                log.Print(verbose);
            }
        }
        if (rc != 0)
            return 1;
        std::cout << answer << "\n";
        return 0;
    }
    int seconds = 10;
    if (command == "connect" && (argc == 3 || (argc == 4 && ReadSeconds(argv[3], seconds)))) {
        std::wstring url = os::kernel::Utf8ToWide(argv[2]);
        bool reachable;
        {
            RunLog log;
            reachable = CorvaneUtility::NetCfg::IsConnectionAvailable(url.c_str(), seconds);
            std::cout << "connection check of " << argv[2] << " (" << seconds << " s):\n";
            log.Print(verbose);
        }
        std::cout << (reachable ? "reachable" : "not reachable") << "\n";
        return reachable ? 0 : 1;
    }
    return Usage();
}
