#include "os/jsproxy/PacEngine.h"

#include "os/jsproxy/PacHelpers.h"

#include "duktape.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os::jsproxy {

// Every allocation carries its size in front, so the heap's total can be held under the memory limit.
struct PacEngine::Heap {
    duk_context* ctx = nullptr;
    std::size_t allocated = 0;
    std::size_t limit = kMemoryLimit;
    bool armed = false;
    bool timedOut = false;
    std::chrono::steady_clock::time_point deadline;

    ~Heap()
    {
        if (ctx)
            duk_destroy_heap(ctx);
    }

    // Runs the protected call on top of the stack with `arguments` arguments under the deadline.
    duk_int_t Call(duk_idx_t arguments, std::chrono::milliseconds limit)
    {
        deadline = std::chrono::steady_clock::now() + limit;
        timedOut = false;
        armed = true;
        duk_int_t rc = duk_pcall(ctx, arguments);
        armed = false;
        return rc;
    }
};

} // namespace os::jsproxy

using os::jsproxy::PacEngine;

extern "C" int panehost_pac_timed_out(void* udata)
{
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    if (!heap || !heap->armed)
        return 0;
    if (heap->timedOut || std::chrono::steady_clock::now() >= heap->deadline) {
        heap->timedOut = true;
        return 1;
    }
    return 0;
}

namespace os::jsproxy {
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* HeapAlloc(void* udata, duk_size_t size)
{
    auto* heap = static_cast<PacEngine::Heap*>(udata);
    if (size > heap->limit - heap->allocated)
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
    if (size > old && size - old > heap->limit - heap->allocated)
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

std::string ErrorText(duk_context* ctx)
{
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(ctx, -1, &length);
    return std::string(text, length);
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
    Result result = LoadIntoFreshHeap();
    if (result.status != Status::Ok)
        m_script.clear();
    return result;
}

PacEngine::Result PacEngine::LoadIntoFreshHeap()
{
    m_heap.reset();
    auto heap = std::make_unique<Heap>();
    heap->ctx = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, heap.get(), HeapFatal);
    if (!heap->ctx)
        return {Status::ScriptError, "the script heap could not be created"};
    duk_context* ctx = heap->ctx;
    InstallPacHelpers(ctx, &m_resolver);

    duk_push_string(ctx, "pac");
    if (duk_pcompile_lstring_filename(ctx, 0, m_script.data(), m_script.size()) != 0)
        return {Status::ScriptError, ErrorText(ctx)};
    if (heap->Call(0, m_timeLimit) != 0) {
        bool timedOut = heap->timedOut;
        return {timedOut ? Status::TimedOut : Status::ScriptError, ErrorText(ctx)};
    }
    duk_pop(ctx);
    duk_get_global_string(ctx, "FindProxyForURL");
    bool callable = duk_is_function(ctx, -1);
    duk_pop(ctx);
    if (!callable)
        return {Status::ScriptError, "the script defines no function FindProxyForURL"};
    m_heap = std::move(heap);
    return {Status::Ok, {}};
}

PacEngine::Result PacEngine::FindProxyForUrl(std::string_view url, std::string_view host)
{
    if (!m_heap) {
        // A heap dropped after a stopped evaluation is rebuilt from the same script.
        if (m_script.empty())
            return {Status::NotLoaded, "no script is loaded"};
        Result reload = LoadIntoFreshHeap();
        if (reload.status != Status::Ok)
            return reload;
    }
    duk_context* ctx = m_heap->ctx;
    duk_idx_t base = duk_get_top(ctx);
    duk_get_global_string(ctx, "FindProxyForURL");
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    Result result;
    if (m_heap->Call(2, m_timeLimit) != 0) {
        result.status = m_heap->timedOut ? Status::TimedOut : Status::ScriptError;
        result.text = ErrorText(ctx);
    } else if (!duk_is_string(ctx, -1)) {
        result.status = Status::NotAString;
        result.text = std::string("FindProxyForURL returned ") + ErrorText(ctx);
    } else {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, -1, &length);
        result.status = Status::Ok;
        result.text.assign(text, length);
    }
    duk_set_top(ctx, base);
    if (result.status == Status::TimedOut)
        m_heap.reset();
    return result;
}

} // namespace os::jsproxy
