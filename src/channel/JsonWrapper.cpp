/*
 * Every operation fetches the platform JSON bridge's entry table afresh. When the table is absent,
 * it stores kMissing as the last status and returns an empty or zero result. Owning wrappers
 * create or share a handle and destroy it at the end. Child wrappers made by Child hold a handle
 * into the parent's value and release nothing. Text is read through ReadText in two passes: first
 * the length, then the characters.
 */
#include "channel/JsonWrapper.h"

#include "platform/JsonBridgeLibrary.h"

#include <vector>

using platform::JsonBridgeLibrary;

namespace {

const JsonBridgeLibrary::Entry* Library()
{
    return JsonBridgeLibrary::Get();
}

} // namespace

JsonWrapper::JsonWrapper()
{
    // The version is set before the create call, and m_owns follows only that call's success, so a
    // handle that failed to be created is never destroyed.
    m_handle.version = 1;
    const auto* library = Library();
    m_lastStatus = library ? library->createJsonHandle(&m_handle) : JsonBridgeLibrary::kMissing;
    m_owns = ORSA_SUCCEEDED(m_lastStatus);
}

// m_owns keeps its default of false here, so the destructor never destroys a child's handle.
JsonWrapper::JsonWrapper(ChildTag, const ORSA_JSON_HANDLE& handle) : m_handle(handle), m_lastStatus(ORSA_SUCCESS) {}

JsonWrapper::JsonWrapper(const JsonWrapper& other)
{
    const auto* library = Library();
    // m_handle starts zeroed here; a failed share leaves the copy not owning, so its destructor
    // releases nothing.
    m_lastStatus = library ? library->shareJsonHandle(other.m_handle, &m_handle) : JsonBridgeLibrary::kMissing;
    m_owns = ORSA_SUCCEEDED(m_lastStatus);
}

JsonWrapper::~JsonWrapper()
{
    // The own handle first, then the child chain (children own nothing of the value).
    if (m_owns) {
        if (const auto* library = Library())
            (void)library->destroyJsonHandle(&m_handle);
    }
    m_child.reset();
}

JsonWrapper& JsonWrapper::operator=(const JsonWrapper& value)
{
    if (this == &value)
        return *this;
    const auto* library = Library();
    m_lastStatus = library ? library->putJsonHandle(m_handle, value.m_handle) : JsonBridgeLibrary::kMissing;
    return *this;
}

JsonWrapper& JsonWrapper::operator=(const std::wstring& text)
{
    return *this = text.c_str();
}

JsonWrapper& JsonWrapper::operator=(const wchar_t* text)
{
    const auto* library = Library();
    m_lastStatus = library ? library->putString(m_handle, text) : JsonBridgeLibrary::kMissing;
    return *this;
}

JsonWrapper& JsonWrapper::operator=(std::int32_t value)
{
    const auto* library = Library();
    m_lastStatus = library ? library->putInt(m_handle, value) : JsonBridgeLibrary::kMissing;
    return *this;
}

JsonWrapper& JsonWrapper::operator=(std::uint32_t value)
{
    const auto* library = Library();
    m_lastStatus = library ? library->putUInt(m_handle, value) : JsonBridgeLibrary::kMissing;
    return *this;
}

JsonWrapper& JsonWrapper::operator=(bool value)
{
    const auto* library = Library();
    m_lastStatus = library ? library->putBool(m_handle, value ? 1 : 0) : JsonBridgeLibrary::kMissing;
    return *this;
}

JsonWrapper& JsonWrapper::Child(const ORSA_JSON_HANDLE& handle)
{
    // The previous child (and its own chain) goes; references to it are no longer valid.
    m_child.reset(new JsonWrapper(ChildTag{}, handle));
    return *m_child;
}

JsonWrapper& JsonWrapper::operator[](const std::wstring& key)
{
    return (*this)[key.c_str()];
}

JsonWrapper& JsonWrapper::operator[](const wchar_t* key)
{
    // If the bridge is missing or getAtKey fails, the zeroed handle still becomes the new child.
    // The failure shows only in this wrapper's LastStatus, since the child's status starts at
    // success.
    ORSA_JSON_HANDLE child{};
    const auto* library = Library();
    m_lastStatus = library ? library->getAtKey(m_handle, &child, key) : JsonBridgeLibrary::kMissing;
    return Child(child);
}

JsonWrapper& JsonWrapper::operator[](std::uint32_t index)
{
    ORSA_JSON_HANDLE child{};
    const auto* library = Library();
    m_lastStatus = library ? library->getAtIndex(m_handle, &child, index) : JsonBridgeLibrary::kMissing;
    return Child(child);
}

bool JsonWrapper::HasMember(const std::wstring& key)
{
    const auto* library = Library();
    m_lastStatus = library ? library->isMember(m_handle, key.c_str()) : JsonBridgeLibrary::kMissing;
    // Only an exact ORSA_SUCCESS counts as a member; any other success code yields false.
    return m_lastStatus == ORSA_SUCCESS;
}

std::uint32_t JsonWrapper::Size()
{
    std::uint32_t size = 0;
    const auto* library = Library();
    m_lastStatus = library ? library->getSize(m_handle, &size) : JsonBridgeLibrary::kMissing;
    return ORSA_SUCCEEDED(m_lastStatus) ? size : 0;
}

std::uint32_t JsonWrapper::GetUInt()
{
    std::uint32_t value = 0;
    const auto* library = Library();
    m_lastStatus = library ? library->getUInt(m_handle, &value) : JsonBridgeLibrary::kMissing;
    return ORSA_SUCCEEDED(m_lastStatus) ? value : 0;
}

template <typename Read>
std::wstring JsonWrapper::ReadText(Read read)
{
    std::uint32_t length = 0;
    m_lastStatus = read(nullptr, &length);
    // A reported length of 0 gives an empty string with the status left at success. 0xFFFFFFFF is
    // refused so that length + 1 below cannot wrap to 0.
    if (ORSA_FAILED(m_lastStatus) || length == 0 || length == 0xFFFFFFFFu)
        return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    std::uint32_t capacity = length + 1;
    m_lastStatus = read(buffer.data(), &capacity);
    // The second call gets the buffer size and must report at most length characters. For length 5
    // the buffer holds 6; a reported 5 yields a 5-character string, while 6 yields an empty one.
    if (ORSA_FAILED(m_lastStatus) || capacity > length)
        return {};
    return std::wstring(buffer.data(), capacity);
}

std::wstring JsonWrapper::GetString()
{
    const auto* library = Library();
    if (!library) {
        m_lastStatus = JsonBridgeLibrary::kMissing;
        return {};
    }
    // The lambda binds the library and handle, so ReadText sees only a buffer-and-length reader,
    // the same shape ToJsonString passes.
    return ReadText([&](wchar_t* buffer, std::uint32_t* length) {
        return library->getString(m_handle, buffer, length);
    });
}

std::wstring JsonWrapper::ToJsonString()
{
    const auto* library = Library();
    if (!library) {
        m_lastStatus = JsonBridgeLibrary::kMissing;
        return {};
    }
    return ReadText([&](wchar_t* buffer, std::uint32_t* length) {
        return library->fastWriter(m_handle, buffer, length);
    });
}

ORSA_STATUS JsonWrapper::Parse(const std::wstring& text)
{
    const auto* library = Library();
    m_lastStatus = library ? library->reader(m_handle, text.c_str()) : JsonBridgeLibrary::kMissing;
    return m_lastStatus;
}
