#include "os/jsproxy/PacEngine.h"

#include "os/jsproxy/PacHelpers.h"

#include "duktape.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os::jsproxy {

using Clock = std::chrono::steady_clock;

// The script heap. Every allocation carries its size in front, so the heap's total can be held under the memory
// limit. While a protected run is armed its deadline holds everywhere script can reach: the executor stops at
// it, the native loops counted in our duktape build stop at it, and allocations past it fail once a small
// allowance for unwinding is spent, so a native function that builds a large value stops too. Once passed, the
// deadline stays passed until the run ends, so every catch block the script has is unwound as well.
struct PacEngine::Heap {
    // What the engine may still allocate after the deadline, so that the error which stops the script can be
    // made and thrown.
    static constexpr std::size_t kLateAllowance = 256u << 10;
    // Native work units (a property access, a matcher step, 64 compared bytes) between two looks at the clock.
    static constexpr std::uint64_t kWorkBetweenClockReads = 4096;

    duk_context* ctx = nullptr;
    std::size_t allocated = 0;
    std::size_t limit = kMemoryLimit;
    bool armed = false;
    bool timedOut = false;
    std::size_t lateAllowance = 0;
    std::uint64_t work = 0;
    Clock::time_point deadline;

    ~Heap()
    {
        if (ctx)
            duk_destroy_heap(ctx);
    }

    void Arm(Clock::time_point until)
    {
        deadline = until;
        timedOut = false;
        lateAllowance = kLateAllowance;
        work = 0;
        armed = true;
    }

    // Ends the run; true when it ended after its deadline.
    bool Disarm()
    {
        bool late = PastDeadline();
        armed = false;
        return late;
    }

    bool PastDeadline()
    {
        if (!armed)
            return false;
        if (!timedOut && Clock::now() >= deadline)
            timedOut = true;
        return timedOut;
    }

    // Whether `size` more bytes may be allocated now.
    bool MayAllocate(std::size_t size)
    {
        if (size > limit - allocated)
            return false;
        if (!PastDeadline())
            return true;
        if (size > lateAllowance)
            return false;
        lateAllowance -= size;
        return true;
    }
};

} // namespace os::jsproxy

using os::jsproxy::PacEngine;

extern "C" int panehost_pac_timed_out(void* udata)
{
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    return heap && heap->PastDeadline() ? 1 : 0;
}

extern "C" int panehost_pac_native_work(void* udata, unsigned long cost)
{
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    if (!heap || !heap->armed)
        return 0;
    if (heap->timedOut)
        return 1;
    heap->work += cost;
    if (heap->work < PacEngine::Heap::kWorkBetweenClockReads)
        return 0;
    heap->work = 0;
    return heap->PastDeadline() ? 1 : 0;
}

namespace os::jsproxy {
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* HeapAlloc(void* udata, duk_size_t size)
{
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    if (!heap->MayAllocate(size))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->allocated += size;
    return block + kHeader;
}

void HeapFree(void* udata, void* pointer)
{
    if (!pointer)
        return;
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    heap->allocated -= size;
    std::free(block);
}

void* HeapRealloc(void* udata, void* pointer, duk_size_t size)
{
    if (!pointer)
        return HeapAlloc(udata, size);
    if (size == 0) {
        HeapFree(udata, pointer);
        return nullptr;
    }
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && !heap->MayAllocate(size - old))
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    heap->allocated = heap->allocated - old + size;
    return grown + kHeader;
}

// Only reached for an error outside every protected call, which this engine never makes.
void HeapFatal(void*, const char* message)
{
    std::fprintf(stderr, "jsproxy: fatal script engine error: %s\n", message ? message : "(none)");
    std::abort();
}

const char* TypeName(duk_context* ctx, duk_idx_t index)
{
    if (duk_is_symbol(ctx, index))
        return "a symbol";
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED: return "undefined";
    case DUK_TYPE_NULL: return "null";
    case DUK_TYPE_BOOLEAN: return "a boolean";
    case DUK_TYPE_NUMBER: return "a number";
    case DUK_TYPE_STRING: return "a string";
    case DUK_TYPE_OBJECT: return duk_is_function(ctx, index) ? "a function" : "an object";
    case DUK_TYPE_BUFFER: return "a buffer";
    case DUK_TYPE_POINTER: return "a pointer";
    case DUK_TYPE_LIGHTFUNC: return "a function";
    default: return "a value of no known type";
    }
}

// What a protected body hands back besides success or a thrown error.
struct Outcome {
    PacEngine::Status status = PacEngine::Status::Ok;
    std::string text;
};

struct LoadJob {
    std::string_view script;
    const AutoProxyHelperFunctions* const* resolver;
    Outcome outcome;
};

duk_ret_t LoadBody(duk_context* ctx, void* udata)
{
    auto& job = *static_cast<LoadJob*>(udata);
    InstallPacHelpers(ctx, job.resolver);
    duk_push_string(ctx, "pac");
    duk_compile_lstring_filename(ctx, 0, job.script.data(), job.script.size());
    duk_call(ctx, 0);
    duk_pop(ctx);
    // A getter may stand in for the function: reading it is script too.
    duk_get_global_string(ctx, "FindProxyForURL");
    if (!duk_is_function(ctx, -1))
        job.outcome = {PacEngine::Status::ScriptError, "the script defines no function FindProxyForURL"};
    return 0;
}

struct FindJob {
    std::string_view url;
    std::string_view host;
    Outcome outcome;
};

duk_ret_t FindBody(duk_context* ctx, void* udata)
{
    auto& job = *static_cast<FindJob*>(udata);
    duk_get_global_string(ctx, "FindProxyForURL");
    if (!duk_is_function(ctx, -1)) {
        job.outcome = {PacEngine::Status::ScriptError, "FindProxyForURL is no longer a function"};
        return 0;
    }
    duk_push_lstring(ctx, job.url.data(), job.url.size());
    duk_push_lstring(ctx, job.host.data(), job.host.size());
    duk_call(ctx, 2);
    // Only a string is an answer; its text is read without running any script (no toString is called).
    if (!duk_is_string(ctx, -1) || duk_is_symbol(ctx, -1)) {
        job.outcome = {PacEngine::Status::NotAString, std::string("FindProxyForURL returned ") + TypeName(ctx, -1)};
        return 0;
    }
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    job.outcome = {PacEngine::Status::Ok, std::string(text, length)};
    return 0;
}

// Runs `body` in a protected call under the deadline. A thrown value is described while the deadline is still
// armed, as its toString is the script's own. An outcome reached after the deadline is a time-out.
PacEngine::Result RunProtected(PacEngine::Heap& heap, Clock::time_point deadline, duk_safe_call_function body,
                               void* job, Outcome& outcome)
{
    duk_context* ctx = heap.ctx;
    const duk_idx_t base = duk_get_top(ctx);
    heap.Arm(deadline);
    PacEngine::Result result;
    if (duk_safe_call(ctx, body, job, 0, 1) != DUK_EXEC_SUCCESS) {
        duk_size_t length = 0;
        const char* text = duk_safe_to_lstring(ctx, -1, &length);
        result = {PacEngine::Status::ScriptError, std::string(text, length)};
    } else {
        result = {outcome.status, std::move(outcome.text)};
    }
    duk_set_top(ctx, base);
    if (heap.Disarm())
        return {PacEngine::Status::TimedOut, "the script ran past its time limit"};
    return result;
}

} // namespace

PacEngine::PacEngine(const AutoProxyHelperFunctions* resolver, std::chrono::milliseconds timeLimit)
    : m_resolver(resolver), m_timeLimit(timeLimit)
{
}

PacEngine::~PacEngine() = default;

PacEngine::Result PacEngine::Load(std::string_view script)
{
    m_script.assign(script);
    Result result = LoadIntoFreshHeap(Clock::now() + m_timeLimit);
    if (result.status != Status::Ok)
        m_script.clear();
    return result;
}

PacEngine::Result PacEngine::FindProxyForUrl(std::string_view url, std::string_view host)
{
    return Find(url, host, Clock::now() + m_timeLimit);
}

PacEngine::Result PacEngine::Evaluate(std::string_view script, std::string_view url, std::string_view host)
{
    const Deadline deadline = Clock::now() + m_timeLimit;
    m_script.assign(script);
    Result result = LoadIntoFreshHeap(deadline);
    if (result.status != Status::Ok) {
        m_script.clear();
        return result;
    }
    return Find(url, host, deadline);
}

PacEngine::Result PacEngine::LoadIntoFreshHeap(Deadline deadline)
{
    m_heap.reset();
    auto heap = std::make_unique<Heap>();
    heap->ctx = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, heap.get(), HeapFatal);
    if (!heap->ctx)
        return {Status::ScriptError, "the script heap could not be created"};
    LoadJob job{m_script, &m_resolver, {}};
    Result result = RunProtected(*heap, deadline, LoadBody, &job, job.outcome);
    if (result.status == Status::Ok)
        m_heap = std::move(heap);
    return result;
}

PacEngine::Result PacEngine::Find(std::string_view url, std::string_view host, Deadline deadline)
{
    if (!m_heap) {
        // A heap dropped after a stopped evaluation is rebuilt from the same script, within this call's time.
        if (m_script.empty())
            return {Status::NotLoaded, "no script is loaded"};
        Result reload = LoadIntoFreshHeap(deadline);
        if (reload.status != Status::Ok)
            return reload;
    }
    FindJob job{url, host, {}};
    Result result = RunProtected(*m_heap, deadline, FindBody, &job, job.outcome);
    // Whatever a stopped call left half done goes with its heap.
    if (result.status == Status::TimedOut)
        m_heap.reset();
    return result;
}

} // namespace os::jsproxy
