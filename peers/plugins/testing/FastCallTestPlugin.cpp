// The fast-call manager's test plug-ins, one source built several ways (see CMakeLists.txt): a plug-in that
// works, one that reports another version, ones that lack an entry point, and ones whose entry points fail.
//
// Each entry point appends "<name> <entry point>" as a line to the file named by PANEHOST_FASTCALL_TEST_LOG
// (when set), so a test can count loads, initialisations and calls even across unloads. CallFunc copies the
// input's members into the output.

#include "../PluginJson.h"
#include "orsa/fastcall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#ifndef FCTEST_VERSION
#define FCTEST_VERSION ORSA_FASTCALL_HIGHEST_VERSION
#endif

#ifdef FCTEST_USES_DEPENDENCY
extern "C" int FastCallTestDependency_Value();
#endif

namespace {

constexpr ORSA_STATUS kFailure = 0xE0FF0001u;

const char* LogPath()
{
    return std::getenv("PANEHOST_FASTCALL_TEST_LOG");
}

// One write on an O_APPEND descriptor, so lines of concurrent calls never mix.
void Record(const char* entryPoint)
{
    const char* path = LogPath();
    if (!path)
        return;
    std::string line = std::string(FCTEST_NAME) + " " + entryPoint + "\n";
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t written;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    close(fd);
}

[[maybe_unused]] int CountRecords(const char* entryPoint)
{
    const char* path = LogPath();
    if (!path)
        return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    std::string line = std::string(FCTEST_NAME) + " " + entryPoint + "\n";
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    }
    return count;
}

} // namespace

extern "C" {

#ifndef FCTEST_NO_VERSIONING
ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Versioning(uint32_t* version)
{
    Record("versioning");
#ifdef FCTEST_VERSIONING_FAILS
    return kFailure;
#else
    if (!version)
        return plugin::kBadArgument;
    *version = FCTEST_VERSION;
    return plugin::kSuccess;
#endif
}
#endif

ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Initialize(void)
{
#ifdef FCTEST_INIT_FAILS_ONCE
    // The first initialisation in the process fails; the count survives the library being unloaded.
    bool first = CountRecords("initialize") == 0;
    Record("initialize");
    if (first)
        return kFailure;
#else
    Record("initialize");
#endif
#ifdef FCTEST_USES_DEPENDENCY
    return FastCallTestDependency_Value() == 7 ? plugin::kSuccess : kFailure;
#else
    return plugin::kSuccess;
#endif
}

#ifndef FCTEST_NO_CALLFUNC
ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_CallFunc(ORSA_JSON_HANDLE* input, ORSA_JSON_HANDLE* output)
{
    Record("call");
    if (!input || !output)
        return plugin::kBadArgument;
    return plugin::CopyMembers(*input, *output);
}
#endif

#ifndef FCTEST_NO_UNINITIALIZE
ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Uninitialize(void)
{
    Record("uninitialize");
#ifdef FCTEST_UNINIT_FAILS
    return kFailure;
#else
    return plugin::kSuccess;
#endif
}
#endif

} // extern "C"
