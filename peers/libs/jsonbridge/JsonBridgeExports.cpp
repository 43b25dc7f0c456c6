// The C entry points of jsonbridge.so.
#pragma GCC visibility push(default)
#include "orsa/jsonbridge.h"
#pragma GCC visibility pop

#include "DocumentRegistry.h"
#include "UniText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <new>
#include <sstream>

// The C interface relies on this exact layout of the handle.
static_assert(sizeof(ORSA_JSON_HANDLE) == 24, "a JSON handle is 24 bytes");

namespace {

constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kFailure = 0xE0FF0001u;
constexpr ORSA_STATUS kInvalidArgument = 0xE0FF0007u;
constexpr ORSA_STATUS kNotFound = 0xE0E00005u;
constexpr ORSA_STATUS kBufferTooShort = 0xE012001Bu;
constexpr ORSA_STATUS kOutOfMemory = 0xE0190016u;
// The flag bit of a handle that holds an owner count. Child handles from GetAtKey and GetAtIndex
// carry no flags, so destroying them releases nothing.
constexpr std::uint32_t kOwns = 1;

using jsonbridge::DocumentRegistry;
using jsonbridge::JsonDocument;

// A handle's document, locked for the length of one call.
struct Bound {
    std::shared_ptr<JsonDocument> document; // declared first, so it outlives the lock
    std::unique_lock<std::mutex> lock;
    JsonDocument::NodeId node = JsonDocument::kRoot;

    // Valid only while `lock` is held.
    Json::Value* Resolve(JsonDocument::Access access) { return document->Resolve(node, access); }
};

// False when the document is unknown or the node is unknown to it. In the second case the lock is
// still taken and held until `bound` is destroyed.
bool Bind(const ORSA_JSON_HANDLE& handle, Bound& bound)
{
    bound.document = DocumentRegistry::Instance().Find(handle.value);
    if (!bound.document)
        return false;
    // The lock is taken before the node check, so the node cannot change between this check and a
    // later Resolve in the same call.
    bound.lock = bound.document->Lock();
    bound.node = handle.node;
    return bound.document->Knows(bound.node);
}

ORSA_JSON_HANDLE MakeHandle(std::uint64_t document, JsonDocument::NodeId node, std::uint32_t flags)
{
    // Zero-initialised, so any field not set below is 0.
    ORSA_JSON_HANDLE handle{};
    handle.version = 1;
    handle.flags = flags;
    handle.value = document;
    handle.node = node;
    return handle;
}

// Runs one entry point; an exception never crosses the C boundary.
template <typename F>
ORSA_STATUS Guarded(F&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kFailure;
    }
}

// The two-call read of a text: length first, then the text with its NUL into a buffer of that length + 1.
ORSA_STATUS CopyOut(const std::wstring& text, wchar_t* buffer, std::uint32_t* length)
{
    // A size of 0xFFFFFFFF is refused, because `size + 1` below would overflow.
    if (text.size() >= 0xFFFFFFFFu)
        return kFailure;
    auto size = static_cast<std::uint32_t>(text.size());
    // For example, with the text "abc" a null buffer gives length 3. A second call with length 4
    // copies "abc" and a NUL; with length 3 it returns kBufferTooShort and still reports 3.
    if (!buffer) {
        *length = size;
        return kSuccess;
    }
    std::uint32_t capacity = *length;
    *length = size;
    if (capacity < size + 1)
        return kBufferTooShort;
    std::wmemcpy(buffer, text.data(), size);
    buffer[size] = L'\0';
    return kSuccess;
}

// The value a handle stands for, with its document locked in `bound`; null when the handle or its node is
// not valid.
Json::Value* Find(const ORSA_JSON_HANDLE& handle, JsonDocument::Access access, Bound& bound)
{
    if (!Bind(handle, bound))
        return nullptr;
    return bound.Resolve(access);
}

std::string Utf8(const wchar_t* text)
{
    return peers::unitext::WideToUtf8(text);
}

ORSA_STATUS Put(ORSA_JSON_HANDLE handle, Json::Value value)
{
    // `value` is taken by value, so the caller's temporary is moved into the node.
    Bound bound;
    Json::Value* node = Find(handle, JsonDocument::Access::Write, bound);
    if (!node)
        return kInvalidArgument;
    *node = std::move(value);
    return kSuccess;
}

} // namespace

extern "C" {

ORSA_STATUS ORSA_PA_JsonValue_CreateJsonHandle(ORSA_JSON_HANDLE* handle)
{
    if (!handle)
        return kInvalidArgument;
    return Guarded([&] {
        *handle = MakeHandle(DocumentRegistry::Instance().Create(), JsonDocument::kRoot, kOwns);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_DestroyJsonHandle(ORSA_JSON_HANDLE* handle)
{
    if (!handle)
        return kInvalidArgument;
    // The caller's handle is zeroed before anything else, so it cannot be used again even when the
    // release fails.
    ORSA_JSON_HANDLE old = *handle;
    *handle = ORSA_JSON_HANDLE{};
    if (!(old.flags & kOwns))
        return old.value != 0 ? kSuccess : kInvalidArgument; // a child owns nothing
    // Releasing the last owner removes the document from the registry.
    return Guarded([&] { return DocumentRegistry::Instance().ReleaseOwner(old.value) ? kSuccess : kInvalidArgument; });
}

ORSA_STATUS ORSA_PA_JsonValue_ShareJsonHandle(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* shared)
{
    if (!shared)
        return kInvalidArgument;
    return Guarded([&] {
        *shared = ORSA_JSON_HANDLE{};
        {
            // The scope checks that the document and node are valid, then lets go of the document
            // lock before AddOwner takes the registry lock.
            Bound bound;
            if (!Bind(handle, bound))
                return kInvalidArgument;
        }
        // The document may have been released since the check; AddOwner then fails.
        if (!DocumentRegistry::Instance().AddOwner(handle.value))
            return kInvalidArgument;
        *shared = MakeHandle(handle.value, handle.node, kOwns);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_Reader(ORSA_JSON_HANDLE handle, const wchar_t* text)
{
    return Guarded([&] {
        Bound bound;
        Json::Value* node = Find(handle, JsonDocument::Access::Write, bound);
        if (!node)
            return kInvalidArgument;
        // A text that does not parse leaves the value empty rather than half-replaced or as it was.
        *node = Json::Value();
        // A null text therefore leaves the node null.
        if (!text)
            return kInvalidArgument;
        std::string utf8 = Utf8(text);
        Json::CharReaderBuilder builder;
        // Rejects non-whitespace after the first value, such as "1 2".
        builder["failIfExtra"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        // Parser messages are discarded; any parse error becomes kInvalidArgument.
        if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &parsed, &errors))
            return kInvalidArgument;
        *node = std::move(parsed);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_FastWriter(ORSA_JSON_HANDLE handle, wchar_t* buffer, uint32_t* length)
{
    if (!length)
        return kInvalidArgument;
    return Guarded([&] {
        // The value is written out while the document is locked; the conversion and copy happen
        // after the lock is released.
        std::string compact;
        {
            Bound bound;
            const Json::Value* node = Find(handle, JsonDocument::Access::Read, bound);
            if (!node)
                return kInvalidArgument;
            Json::StreamWriterBuilder builder;
            builder["indentation"] = "";
            builder["emitUTF8"] = true;
            compact = Json::writeString(builder, *node);
        }
        return CopyOut(peers::unitext::Utf8ToWide(compact), buffer, length);
    });
}

ORSA_STATUS ORSA_PA_JsonValue_GetString(ORSA_JSON_HANDLE handle, wchar_t* buffer, uint32_t* length)
{
    if (!length)
        return kInvalidArgument;
    return Guarded([&] {
        std::wstring text;
        {
            Bound bound;
            if (!Bind(handle, bound))
                return kInvalidArgument;
            const Json::Value* node = bound.Resolve(JsonDocument::Access::Read);
            // Only on this path is `length` reset to 0; a failed Bind leaves it as the caller set
            // it.
            if (!node || !node->isString()) {
                *length = 0;
                return kInvalidArgument;
            }
            const char* begin = nullptr;
            const char* end = nullptr;
            // The begin and end pointers give the whole byte range, including any embedded NUL.
            node->getString(&begin, &end);
            text = peers::unitext::Utf8ToWide(std::string_view(begin, static_cast<size_t>(end - begin)));
        }
        return CopyOut(text, buffer, length);
    });
}

ORSA_STATUS ORSA_PA_JsonValue_GetAtKey(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* child, const wchar_t* key)
{
    if (!child)
        return kInvalidArgument;
    *child = ORSA_JSON_HANDLE{};
    if (!key)
        return kInvalidArgument;
    return Guarded([&] {
        Bound bound;
        Json::Value* node = Find(handle, JsonDocument::Access::Write, bound);
        // A null node is accepted; adding the member below turns it into an object.
        if (!node || (!node->isObject() && !node->isNull()))
            return kInvalidArgument;
        std::string name = Utf8(key);
        (*node)[name]; // adds the member as null when it is missing
        *child = MakeHandle(handle.value, bound.document->MemberNode(bound.node, name), 0);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_GetAtIndex(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* child, uint32_t index)
{
    if (!child)
        return kInvalidArgument;
    *child = ORSA_JSON_HANDLE{};
    return Guarded([&] {
        Bound bound;
        Json::Value* node = Find(handle, JsonDocument::Access::Write, bound);
        // For example, for an array of size 2, index 2 appends a null element and index 3 is
        // refused. A null node has size 0, so only index 0 is accepted, which makes it an array.
        if (!node || (!node->isArray() && !node->isNull()) || index > node->size())
            return kInvalidArgument;
        (*node)[static_cast<Json::ArrayIndex>(index)]; // appends a null element at index == size
        *child = MakeHandle(handle.value, bound.document->ElementNode(bound.node, index), 0);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_GetSize(ORSA_JSON_HANDLE handle, uint32_t* size)
{
    if (!size)
        return kInvalidArgument;
    *size = 0;
    return Guarded([&] {
        Bound bound;
        const Json::Value* node = Find(handle, JsonDocument::Access::Read, bound);
        if (!node)
            return kInvalidArgument;
        *size = node->size();
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_GetUInt(ORSA_JSON_HANDLE handle, uint32_t* value)
{
    if (!value)
        return kInvalidArgument;
    *value = 0;
    return Guarded([&] {
        Bound bound;
        const Json::Value* node = Find(handle, JsonDocument::Access::Read, bound);
        // Anything that does not fit a uint32 exactly is refused, and `value` stays 0.
        if (!node || !node->isUInt())
            return kInvalidArgument;
        *value = node->asUInt();
        return kSuccess;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_isMember(ORSA_JSON_HANDLE handle, const wchar_t* key)
{
    if (!key)
        return kInvalidArgument;
    return Guarded([&] {
        Bound bound;
        const Json::Value* node = Find(handle, JsonDocument::Access::Read, bound);
        if (!node)
            return kInvalidArgument;
        std::string name = Utf8(key);
        // kNotFound covers both a node that is not an object and a missing key; kInvalidArgument
        // is kept for a bad handle.
        return node->isObject() && node->isMember(name) ? kSuccess : kNotFound;
    });
}

ORSA_STATUS ORSA_PA_JsonValue_PutInt(ORSA_JSON_HANDLE handle, int32_t value)
{
    // The casts choose the signed or the unsigned constructor, which decides the stored type.
    return Guarded([&] { return Put(handle, Json::Value(static_cast<Json::Int>(value))); });
}

ORSA_STATUS ORSA_PA_JsonValue_PutUInt(ORSA_JSON_HANDLE handle, uint32_t value)
{
    return Guarded([&] { return Put(handle, Json::Value(static_cast<Json::UInt>(value))); });
}

ORSA_STATUS ORSA_PA_JsonValue_PutString(ORSA_JSON_HANDLE handle, const wchar_t* text)
{
    if (!text)
        return kInvalidArgument;
    return Guarded([&] { return Put(handle, Json::Value(Utf8(text))); });
}

ORSA_STATUS ORSA_PA_JsonValue_PutBool(ORSA_JSON_HANDLE handle, int32_t value)
{
    // Any nonzero value is stored as true.
    return Guarded([&] { return Put(handle, Json::Value(value != 0)); });
}

ORSA_STATUS ORSA_PA_JsonValue_PutJsonHandle(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE value)
{
    return Guarded([&] {
        Json::Value copy;
        {
            // The source is copied under its own lock first, so a value may be put into itself (or into its
            // own member) without taking one lock twice.
            Bound source;
            const Json::Value* node = Find(value, JsonDocument::Access::Read, source);
            if (!node)
                return kInvalidArgument;
            copy = *node;
        }
        // Put binds the destination only after the source's lock has been released.
        return Put(handle, std::move(copy));
    });
}

} // extern "C"
