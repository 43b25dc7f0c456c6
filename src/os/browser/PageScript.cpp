#include "os/browser/PageScript.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/HtmlParser.h"
#include "os/browser/ScriptNatives.h"
#include "os/browser/ScriptPrelude.h"
#include "os/user/CloseRequest.h"

extern "C" int panehost_script_timed_out(void* udata)
{
    return udata && static_cast<os::browser::PageScript*>(udata)->Interrupted() ? 1 : 0;
}

extern "C" int panehost_script_native_check(void* udata)
{
    return udata && static_cast<os::browser::PageScript*>(udata)->NativeCheckFails() ? 1 : 0;
}

namespace os::browser {

namespace {

// Every allocation carries its size in front, so the heap's total is known exactly.
struct alignas(std::max_align_t) AllocationHeader {
    std::size_t size;
};

} // namespace

// A protected call into the engine: inside one, a failed allocation unwinds to this class as an error.
class PageScript::Protected {
public:
    explicit Protected(PageScript& script) : m_script(script) { ++m_script.m_protected; }
    ~Protected() { --m_script.m_protected; }
    Protected(const Protected&) = delete;
    Protected& operator=(const Protected&) = delete;

private:
    PageScript& m_script;
};

// Entries into script: the outermost one starts the time limit; nested ones (script that calls the host
// that calls script) share it.
class PageScript::Entry {
public:
    explicit Entry(PageScript& script) : m_script(script)
    {
        if (m_script.m_depth++ == 0) {
            m_script.m_deadline = std::chrono::steady_clock::now() + m_script.m_limits.time;
            m_script.m_stop = Stop::None;
            m_script.m_closeSeen.reset();
            m_script.m_nextCloseLook = {};
            char here;
            m_script.m_stackBase = reinterpret_cast<std::uintptr_t>(&here);
        }
    }
    ~Entry()
    {
        // Subtrees whose last script object went away during this entry are freed once it has ended.
        if (--m_script.m_depth == 0 && m_script.m_collect && m_script.m_ctx) {
            m_script.m_collect = false;
            m_script.m_host.Document().FreeUnused();
        }
    }
    bool TooDeep() const { return m_script.m_depth > m_script.m_limits.nesting; }

private:
    PageScript& m_script;
};

void* PageScript::Alloc(void* udata, std::size_t size)
{
    auto* self = static_cast<PageScript*>(udata);
    if (size == 0)
        return nullptr;
    if (self->m_heapBytes + size > self->m_limits.heapBytes || self->Refusing(size))
        return nullptr;
    auto* header = static_cast<AllocationHeader*>(std::malloc(sizeof(AllocationHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    self->m_heapBytes += size;
    return header + 1;
}

void* PageScript::Realloc(void* udata, void* ptr, std::size_t size)
{
    auto* self = static_cast<PageScript*>(udata);
    if (!ptr)
        return Alloc(udata, size);
    if (size == 0) {
        Free(udata, ptr);
        return nullptr;
    }
    auto* header = static_cast<AllocationHeader*>(ptr) - 1;
    std::size_t old = header->size;
    if (size > old && (self->m_heapBytes + (size - old) > self->m_limits.heapBytes || self->Refusing(size)))
        return nullptr;
    auto* moved = static_cast<AllocationHeader*>(std::realloc(header, sizeof(AllocationHeader) + size));
    if (!moved)
        return nullptr;
    moved->size = size;
    self->m_heapBytes = self->m_heapBytes - old + size;
    return moved + 1;
}

void PageScript::Free(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* self = static_cast<PageScript*>(udata);
    auto* header = static_cast<AllocationHeader*>(ptr) - 1;
    self->m_heapBytes -= header->size;
    std::free(header);
}

void PageScript::Fatal(void*, const char* message)
{
    // Only reached for an error outside any protected call, which this class never makes.
    std::fprintf(stderr, "page script: fatal engine error: %s\n", message ? message : "");
    std::abort();
}

bool PageScript::Overdue()
{
    if (m_stop != Stop::None)
        return true;
    if (m_depth > 0 && std::chrono::steady_clock::now() > m_deadline)
        m_stop = Stop::Time;
    return m_stop != Stop::None;
}

void PageScript::NoticeClose()
{
    // A close request for the page's window ends a script that goes on running after it came. A script that
    // closed its own window and then finishes what it was doing (the usual case) ends by itself well within
    // the grace. Asking the thread's queue costs a lock, so it is asked at most every few milliseconds.
    if (m_depth == 0 || m_stop != Stop::None)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now < m_nextCloseLook)
        return;
    m_nextCloseLook = now + kCloseLookInterval;
    if (!os::user::CloseRequested(m_host.HostWindow()))
        return;
    if (!m_closeSeen)
        m_closeSeen = now;
    else if (now - *m_closeSeen > kCloseGrace)
        m_stop = Stop::Close;
}

bool PageScript::Interrupted()
{
    NoticeClose();
    return Overdue();
}

bool PageScript::NativeCheckFails()
{
    // Called on every call into native code and at each level of the engine's own recursions (regular
    // expressions, JSON, number conversion): time spent there counts, a close request is seen there too (a
    // loop of long native calls runs few instructions), and the native stack has a bound.
    char here;
    std::uintptr_t depth = m_stackBase > reinterpret_cast<std::uintptr_t>(&here)
                               ? m_stackBase - reinterpret_cast<std::uintptr_t>(&here)
                               : 0;
    NoticeClose();
    return (m_depth > 0 && depth > kNativeStackBytes) || Overdue();
}

std::chrono::milliseconds PageScript::TimeLeft() const
{
    if (m_depth == 0)
        return m_limits.time;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void PageScript::PushReply(duk_context* ctx, const ScriptHost::HttpReply& reply)
{
    duk_idx_t array = duk_push_array(ctx);
    duk_push_int(ctx, reply.status);
    duk_put_prop_index(ctx, array, 0);
    PushScriptString(ctx, reply.statusText);
    duk_put_prop_index(ctx, array, 1);
    PushScriptString(ctx, HtmlParser::SanitizeUtf8(reply.body));
    duk_put_prop_index(ctx, array, 2);
    PushScriptString(ctx, reply.headers);
    duk_put_prop_index(ctx, array, 3);
    PushScriptString(ctx, reply.error);
    duk_put_prop_index(ctx, array, 4);
}

PageScript::PageScript(ScriptHost& host, Limits limits, std::string* preludeCache) : m_host(host), m_limits(limits)
{
    m_ctx = duk_create_heap(Alloc, Realloc, Free, this, Fatal);
    if (!m_ctx)
        return;
    Entry entry(*this);
    if (preludeCache && !preludeCache->empty()) {
        // Loading the compiled prelude is several times faster than compiling it for every page.
        void* buffer = duk_push_fixed_buffer(m_ctx, preludeCache->size());
        std::memcpy(buffer, preludeCache->data(), preludeCache->size());
        // Loading runs the engine's native checks, which fail once the time is up (a very busy machine, a
        // short limit): inside a protected call that is an error of this page's script, not of the process.
        auto load = [](duk_context* ctx, void*) -> duk_ret_t {
            duk_load_function(ctx);
            return 1;
        };
        if (duk_safe_call(m_ctx, load, nullptr, 1, 1) != 0) {
            ReportError("prelude");
            duk_destroy_heap(m_ctx);
            m_ctx = nullptr;
            return;
        }
    } else {
        static constexpr char kName[] = "prelude";
        const char* prelude = ScriptPrelude::Text();
        duk_push_string(m_ctx, kName);
        if (duk_pcompile_lstring_filename(m_ctx, DUK_COMPILE_EVAL, prelude, std::strlen(prelude)) != 0) {
            ReportError("prelude");
            duk_destroy_heap(m_ctx);
            m_ctx = nullptr;
            return;
        }
        if (preludeCache) {
            duk_dup(m_ctx, -1);
            duk_dump_function(m_ctx);
            duk_size_t size = 0;
            const void* bytes = duk_get_buffer(m_ctx, -1, &size);
            preludeCache->assign(static_cast<const char*>(bytes), size);
            duk_pop(m_ctx);
        }
    }
    if (duk_pcall(m_ctx, 0) != 0) {
        ReportError("prelude");
        duk_destroy_heap(m_ctx);
        m_ctx = nullptr;
        return;
    }
    // The compiled text evaluates to the prelude function; call it with the natives and the global object.
    duk_push_object(m_ctx);
    for (const duk_function_list_entry* natives :
         {kTreeNatives, kDocumentNatives, kTimerNatives, kRequestNatives, kExternalNatives, kFormNatives,
          kMarkupNatives, kStyleNatives, kStorageNatives, kScrollNatives})
        duk_put_function_list(m_ctx, -1, natives);
    duk_push_global_object(m_ctx);
    if (duk_pcall(m_ctx, 2) != 0) {
        ReportError("prelude");
        duk_destroy_heap(m_ctx);
        m_ctx = nullptr;
        return;
    }
    duk_pop(m_ctx);
}

PageScript::~PageScript()
{
    m_closing = true;
    if (m_ctx)
        duk_destroy_heap(m_ctx);
}

void PageScript::Moved(DomNode& subtree)
{
    // The script objects of the subtree's nodes join the group of the tree the subtree is in now: the
    // document's, which keeps them as long as the nodes are attached, or the group of a removed tree,
    // which all go together once script holds none of them.
    std::vector<std::uint32_t> wrapped;
    std::vector<DomNode*> stack{&subtree};
    while (!stack.empty()) {
        DomNode* node = stack.back();
        stack.pop_back();
        if (node->ScriptObject())
            wrapped.push_back(node->Id());
        stack.insert(stack.end(), node->Children().begin(), node->Children().end());
    }
    DomDocument& document = m_host.Document();
    if (wrapped.empty() || !m_ctx) {
        if (!subtree.Parent())
            document.FreeIfUnused(&subtree);
        return;
    }
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneRegroup");
    duk_idx_t array = duk_push_array(m_ctx);
    for (duk_uarridx_t i = 0; i < wrapped.size(); ++i) {
        duk_push_uint(m_ctx, wrapped[i]);
        duk_put_prop_index(m_ctx, array, i);
    }
    duk_push_uint(m_ctx, document.TreeRoot(&subtree)->Id());
    CallGlobal("regroup", 2);
    duk_pop(m_ctx);
}

bool PageScript::Refusing(std::size_t size)
{
    // A long run inside one native call (joining a huge array, parsing a huge text), or script that goes on
    // after host work used up its time, is stopped at its next allocation once the time is up. The engine
    // collects garbage ten times over before it gives up on an allocation; on a large heap that would hold the
    // thread far past the limit for each small block the stopped script asks for while it unwinds, so there
    // only large blocks (what a native run grows its result with) are refused. Only inside a protected call,
    // where the failure unwinds to this class.
    bool refused = size >= kRefusedBlockBytes || m_heapBytes < kSmallHeapBytes;
    return refused && m_protected > 0 && Overdue();
}

void PageScript::ReportError(const char* what)
{
    if (m_stop == Stop::Time) {
        m_host.ScriptError(std::string(what) + ": RangeError: script ran longer than its time limit (" +
                           std::to_string(m_limits.time.count()) + " ms) and was stopped");
        return;
    }
    if (m_stop == Stop::Close) {
        m_host.ScriptError(std::string(what) + ": script stopped: its window is closing");
        return;
    }
    std::string text = duk_safe_to_stacktrace(m_ctx, -1);
    m_host.ScriptError(std::string(what) + ": " + text);
}

bool PageScript::RunScript(const std::string& code, const std::string& name)
{
    if (!m_ctx)
        return false;
    Entry entry(*this);
    std::string text = HtmlParser::SanitizeUtf8(code);
    duk_push_lstring(m_ctx, name.data(), name.size());
    bool ok = false;
    {
        Protected call(*this);
        ok = duk_pcompile_lstring_filename(m_ctx, 0, text.data(), text.size()) == 0 && duk_pcall(m_ctx, 0) == 0;
    }
    if (!ok)
        ReportError(name.c_str());
    duk_pop(m_ctx);
    EndTask();
    return ok;
}

HRESULT PageScript::Evaluate(const std::string& code, os::ui::Variant* result)
{
    if (result)
        *result = os::ui::Variant();
    if (!m_ctx)
        return E_FAIL;
    Entry entry(*this);
    if (entry.TooDeep()) {
        m_host.ScriptError("execScript: script re-entered itself too deeply");
        return DISP_E_EXCEPTION;
    }
    std::string text = HtmlParser::SanitizeUtf8(code);
    duk_int_t failed = 0;
    {
        Protected call(*this);
        failed = duk_peval_lstring(m_ctx, text.data(), text.size());
    }
    if (failed != 0) {
        ReportError("execScript");
        duk_pop(m_ctx);
        EndTask();
        return DISP_E_EXCEPTION;
    }
    if (result) {
        switch (duk_get_type(m_ctx, -1)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NULL:
            break;
        case DUK_TYPE_BOOLEAN:
            *result = os::ui::Variant::Bool(duk_get_boolean(m_ctx, -1));
            break;
        default:
            *result = PageScriptNatives::ToVariant(m_ctx, -1);
            break;
        }
    }
    duk_pop(m_ctx);
    EndTask();
    return S_OK;
}

bool PageScript::CallGlobal(const char* function, int arguments)
{
    // The function sits below its arguments; called with the global object as this.
    duk_int_t failed = 0;
    {
        Protected call(*this);
        failed = duk_pcall(m_ctx, arguments);
    }
    if (failed != 0) {
        ReportError(function);
        return false;
    }
    return true;
}

bool PageScript::Dispatch(std::uint32_t nodeId, const std::string& type, const std::string& init, bool bubbles)
{
    if (!m_ctx)
        return false;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneDispatch");
    duk_push_uint(m_ctx, nodeId);
    PushScriptString(m_ctx, type);
    PushScriptString(m_ctx, init.empty() ? std::string("{}") : init);
    duk_json_decode(m_ctx, -1);
    duk_push_boolean(m_ctx, bubbles);
    bool prevented = false;
    if (CallGlobal("event", 4))
        prevented = duk_to_boolean(m_ctx, -1);
    duk_pop(m_ctx);
    EndTask();
    return prevented;
}

void PageScript::DispatchWindowLoad()
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneLoad");
    CallGlobal("load", 0);
    duk_pop(m_ctx);
    EndTask();
}

void PageScript::FireTimer(std::uint32_t id)
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneTimer");
    duk_push_uint(m_ctx, id);
    CallGlobal("timer", 1);
    duk_pop(m_ctx);
    EndTask();
}

void PageScript::RequestDone(std::uint32_t id, const ScriptHost::HttpReply& reply)
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneRequestDone");
    duk_push_uint(m_ctx, id);
    duk_push_int(m_ctx, reply.status);
    PushScriptString(m_ctx, reply.statusText);
    PushScriptString(m_ctx, HtmlParser::SanitizeUtf8(reply.body));
    PushScriptString(m_ctx, reply.headers);
    PushScriptString(m_ctx, reply.error);
    PushScriptString(m_ctx, reply.url);
    CallGlobal("request", 7);
    duk_pop(m_ctx);
    EndTask();
}

void PageScript::EndTask()
{
    if (m_depth != 1 || !m_ctx)
        return;
    bool ran = false;
    if (m_stop == Stop::None) {
        duk_get_global_string(m_ctx, "__paneMicrotasks");
        ran = CallGlobal("microtask", 0);
        duk_pop(m_ctx);
    }
    if (!ran)
        DropMicrotasks();
    m_host.TaskDone();
}

void PageScript::DropMicrotasks()
{
    // What a stopped task left queued goes with it: a page whose microtasks queue more without end would
    // otherwise hold every later task of the page to its time limit. The queue is emptied on a short clock
    // of its own, since the task's is spent.
    Stop stop = m_stop;
    auto deadline = m_deadline;
    m_stop = Stop::None;
    m_deadline = std::chrono::steady_clock::now() + kDropTime;
    duk_get_global_string(m_ctx, "__paneMicrotasksDrop");
    {
        Protected call(*this);
        (void)duk_pcall(m_ctx, 0); // emptying arrays; nothing to report
    }
    duk_pop(m_ctx);
    m_stop = stop;
    m_deadline = deadline;
}

} // namespace os::browser
