// PacEngine: one loaded PAC script in a script heap of its own, evaluated for one URL at a time within a time
// limit and a memory limit.
#pragma once

#include "os/jsproxy/AutoProxy.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace os::jsproxy {

// Not thread-safe: one thread uses an engine at a time (the callbacks run on that thread).
class PacEngine {
public:
    enum class Status {
        Ok,
        NotLoaded,    // no script has been loaded successfully
        ScriptError,  // the script does not compile, throws, or lacks FindProxyForURL
        NotAString,   // FindProxyForURL returned something other than a string
        TimedOut,     // stopped at the time limit
    };
    struct Result {
        Status status = Status::NotLoaded;
        std::string text; // the proxy list on success, else a description of the failure
    };

    // Limits on one evaluation (the script's top level counts as one).
    static constexpr std::size_t kMemoryLimit = 64u << 20;

    explicit PacEngine(const AutoProxyHelperFunctions* resolver,
                       std::chrono::milliseconds timeLimit = std::chrono::milliseconds(kDefaultPacTimeLimitMs));
    ~PacEngine();
    PacEngine(const PacEngine&) = delete;
    PacEngine& operator=(const PacEngine&) = delete;

    // Compiles the script and runs its top level in a fresh heap; the previous script is dropped either way.
    Result Load(std::string_view script);
    // FindProxyForURL(url, host) of the loaded script.
    Result FindProxyForUrl(std::string_view url, std::string_view host);

    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    struct Heap; // the script heap with its allocation count and deadline

private:
    Result LoadIntoFreshHeap();

    const AutoProxyHelperFunctions* m_resolver;
    std::chrono::milliseconds m_timeLimit;
    std::string m_script;
    std::unique_ptr<Heap> m_heap;
};

} // namespace os::jsproxy
