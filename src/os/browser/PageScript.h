// PageScript: one page's script engine: a duktape heap with the page's global scope, the element-tree,
// window and XMLHttpRequest bindings, `window.external`, and the limits that keep a page's script from
// taking its thread down.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "os/HResult.h"
#include "os/browser/ScriptHost.h"
#include "os/ui/Variant.h"

inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);

struct duk_hthread;

namespace os::browser {

class DomNode;
class ScriptHost;

// Created, used and destroyed on the page's UI thread; may be entered again from inside a native call
// (an external method that runs script, a modal loop that fires this page's timers). Every entry is
// protected: a syntax error, an exception, the time limit or the heap cap ends that entry with a failure
// that is reported to the host, never the thread.
class PageScript {
public:
    struct Limits {
        std::chrono::milliseconds time{5000};  // for one outermost entry into script
        std::size_t heapBytes = 256u << 20;    // everything the heap allocates
        int nesting = 32;                      // native re-entries (script calling back into itself)
    };

    // `preludeCache` (optional, kept by the caller across heaps of one thread) holds the compiled prelude:
    // empty, it is filled from this heap's compilation; filled, the prelude is loaded from it.
    PageScript(ScriptHost& host, Limits limits, std::string* preludeCache = nullptr);
    ~PageScript();
    PageScript(const PageScript&) = delete;
    PageScript& operator=(const PageScript&) = delete;

    bool Valid() const { return m_ctx != nullptr; }
    // Whether script is running now (this call comes from inside it).
    bool Active() const { return m_depth > 0; }
    void SetLimits(const Limits& limits) { m_limits = limits; }

    // Runs a document's script element (global code); false when it failed (already reported).
    bool RunScript(const std::string& code, const std::string& name);
    // Runs text in the global scope and converts its value: a string to BSTR, a boolean to BOOL, a number
    // that is a 32-bit integer to I4 and any other number to its text, undefined and null to empty, an
    // object to its text. A failure is reported and returned as DISP_E_EXCEPTION.
    HRESULT Evaluate(const std::string& code, os::ui::Variant* result);

    // Fires an event at a node; true when a listener called preventDefault. `init` is a JSON object of
    // extra event fields (clientX, button, keyCode ...).
    bool Dispatch(std::uint32_t nodeId, const std::string& type, const std::string& init, bool bubbles);
    // Fires the window's load event (listeners on window, window.onload, body onload).
    void DispatchWindowLoad();
    void FireTimer(std::uint32_t id);
    void RequestDone(std::uint32_t id, const ScriptHost::HttpReply& reply);

    // Called after `subtree` was moved in the tree, taken out of it or put into it (by script or by the
    // host): its nodes' script objects follow it, and a removed subtree nothing refers to is freed.
    void Moved(DomNode& subtree);

    // Bytes the heap holds now (for tests and the benchmark).
    std::size_t HeapBytes() const { return m_heapBytes; }
    // The time the current entry into script has left (the whole limit outside script). Host work done for
    // script (layout, parsing, a synchronous request) counts against it.
    std::chrono::milliseconds TimeLeft() const;

    // Called by the engine's interrupt check, every so many instructions: true ends the current entry (its
    // time is up, or a close request waits for the thread).
    bool Interrupted();
    // Called by the engine on every call into native code and at each level of its own recursions: true
    // when the time is up or the native stack is deeper than the engine may go.
    bool NativeCheckFails();

private:
    friend struct PageScriptNatives;

    static void* Alloc(void* udata, std::size_t size);
    static void* Realloc(void* udata, void* ptr, std::size_t size);
    static void Free(void* udata, void* ptr);
    static void Fatal(void* udata, const char* message);
    static void PushReply(duk_hthread* ctx, const ScriptHost::HttpReply& reply);

    // Entry bookkeeping: the outermost entry starts the time limit.
    class Entry;
    class Protected;
    // Why the current entry is being stopped.
    enum class Stop { None, Time, Close };
    // How long script may go on after a close request for its window came.
    static constexpr std::chrono::milliseconds kCloseGrace{250};
    // How often the thread's queue is asked for a close request while script runs.
    static constexpr std::chrono::milliseconds kCloseLookInterval{10};
    // Once the time is up, every allocation is refused while the heap is smaller than this, and on a larger
    // heap those from the block size up (see Refusing).
    static constexpr std::size_t kSmallHeapBytes = 16u << 20;
    static constexpr std::size_t kRefusedBlockBytes = 64u << 10;
    // How long dropping the microtasks of a stopped task may take.
    static constexpr std::chrono::milliseconds kDropTime{100};
    // Native stack the engine may use below the outermost entry.
    static constexpr std::uintptr_t kNativeStackBytes = 2u << 20;

    bool Overdue();
    // Stops the current entry once a close request for the window has waited longer than the grace.
    void NoticeClose();
    bool Refusing();
    bool Refusing(std::size_t size);
    // The end of a task the host ran script for (a script element, an event, a timer, a request's completion,
    // execScript): the microtasks it queued run, then the host hears that the task is done. Only the
    // outermost entry is a task; script re-entered from inside one belongs to it.
    void EndTask();
    void DropMicrotasks();
    // Reports the error on top of the stack (and leaves it there).
    void ReportError(const char* what);
    bool CallGlobal(const char* function, int arguments);

    ScriptHost& m_host;
    Limits m_limits;
    duk_hthread* m_ctx = nullptr;
    std::size_t m_heapBytes = 0;
    int m_depth = 0;
    int m_protected = 0; // protected calls into the engine on the stack
    Stop m_stop = Stop::None;
    std::optional<std::chrono::steady_clock::time_point> m_closeSeen; // when a close request was first seen
    std::chrono::steady_clock::time_point m_nextCloseLook{}; // when the queue is next asked for one
    std::uintptr_t m_stackBase = 0; // the native stack where the outermost entry began
    bool m_collect = false; // a node lost its script object: look for removed subtrees to free
    bool m_closing = false;
    std::chrono::steady_clock::time_point m_deadline{};
};

} // namespace os::browser
