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
//
// The script is hostile until shown otherwise. Everything that touches its values (reading globals, which may
// be getters; calling it; turning its answer or its error into text) runs inside a protected call with the
// deadline armed, so a script error is a failed evaluation and never a process exit, and no script code (nor
// a native function it started) runs past the deadline. An answer that arrives after the deadline is not an
// answer. Finalizers run only while the script runs; destroying a heap runs no script.
class PacEngine {
public:
    enum class Status {
        Ok,
        NotLoaded,    // no script has been loaded successfully
        ScriptError,  // the script does not compile, throws, or lacks FindProxyForURL
        NotAString,   // FindProxyForURL returned something other than a string
        TimedOut,     // stopped at the time limit (or finished after it)
    };
    struct Result {
        Status status = Status::NotLoaded;
        std::string text; // the proxy list on success, else a description of the failure
    };

    // The script heap's size; native functions that build large values fail at it instead of running long.
    static constexpr std::size_t kMemoryLimit = 32u << 20;

    explicit PacEngine(const AutoProxyHelperFunctions* resolver,
                       std::chrono::milliseconds timeLimit = std::chrono::milliseconds(kDefaultPacTimeLimitMs));
    ~PacEngine();
    PacEngine(const PacEngine&) = delete;
    PacEngine& operator=(const PacEngine&) = delete;

    // Compiles the script and runs its top level in a fresh heap within one time limit; the previous script is
    // dropped either way.
    Result Load(std::string_view script);
    // FindProxyForURL(url, host) of the loaded script within one time limit, which also covers loading the
    // script afresh after a call that was stopped.
    Result FindProxyForUrl(std::string_view url, std::string_view host);
    // Load and FindProxyForUrl together within one time limit.
    Result Evaluate(std::string_view script, std::string_view url, std::string_view host);

    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    struct Heap; // the script heap with its allocation count and deadline

private:
    using Deadline = std::chrono::steady_clock::time_point;

    Result LoadIntoFreshHeap(Deadline deadline);
    Result Find(std::string_view url, std::string_view host, Deadline deadline);

    const AutoProxyHelperFunctions* m_resolver;
    std::chrono::milliseconds m_timeLimit;
    std::string m_script;
    std::unique_ptr<Heap> m_heap;
};

} // namespace os::jsproxy
