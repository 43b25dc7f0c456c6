/*
 * Wraps server::HttpContext in C-style functions. Each function checks for a null context (and a
 * null name where one is taken) before forwarding, and init turns an allocation failure into a
 * logged null result.
 */
#include "server/PaneHttp.h"

#include "server/HttpContext.h"

#include <new>

panehttp_context* panehttp_init(int argc, char* argv[])
{
    try {
        // release() hands ownership to the caller; the only matching delete is in panehttp_stop.
        return server::HttpContext::Create(argc, argv).release();
    } catch (const std::bad_alloc&) {
        server::HttpLog log;
        log.Error({}, "cannot allocate panehttp context", server::HttpLog::Severity::Fatal);
        return nullptr;
    }
}

int panehttp_set_option(panehttp_context* context, const char* name, const char* value)
{
    if (!context || !name)
        return 0;
    return context->SetOption(name, value);
}

const char* panehttp_get_option(const panehttp_context* context, const char* name)
{
    if (!context || !name)
        return nullptr;
    return context->GetOption(name);
}

void panehttp_poll(panehttp_context* context, int milliseconds)
{
    if (context)
        context->Poll(milliseconds);
}

void panehttp_stop(panehttp_context* context)
{
    // Deleting a null context does nothing, so stopping twice after nulling the pointer is
    // harmless.
    delete context;
}

std::size_t panehttp_listener_count(const panehttp_context* context)
{
    return context ? context->Listeners().size() : 0;
}

const os::winsock::Socket* panehttp_listener(const panehttp_context* context, std::size_t index)
{
    if (!context || index >= context->Listeners().size())
        return nullptr;
    // The pointer refers into the context's own listener list and is valid only until
    // panehttp_stop.
    return &context->Listeners()[index].Handle();
}
