// NvWindowContext: what a UI thread's window is opened with: its URI, its window template and its thread name.
#pragma once

#include "channel/JsonWrapper.h"

#include <string>

// The record is copied field by field: the URI and the name as text, the template as a copy of its JSON value
// (CopyFrom), so a context never shares its template with the command it came from.
struct NvWindowContext {
    std::wstring wstrURI;       // with the cache suffix the thread manager appended
    JsonWrapper jsonTemplate;   // the command's "ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE", as rewritten on receipt
    std::wstring wstrThreadName;

    NvWindowContext() = default;
    NvWindowContext(const NvWindowContext&) = delete;
    NvWindowContext& operator=(const NvWindowContext&) = delete;

    void CopyFrom(const NvWindowContext& other)
    {
        wstrURI = other.wstrURI;
        jsonTemplate = other.jsonTemplate;
        wstrThreadName = other.wstrThreadName;
    }
};
