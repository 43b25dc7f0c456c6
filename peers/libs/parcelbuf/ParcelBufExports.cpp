// The C entry points of parcelbuf.so.
#pragma GCC visibility push(default)
#include "orsa/parcelbuf.h"
#pragma GCC visibility pop

#include "MessageCodec.h"
#include "MessageRegistry.h"

#include <cstring>
#include <cwchar>
#include <new>

// Handles cross the C boundary by value, so their size is checked at compile time.
static_assert(sizeof(ORSA_DATA_HANDLE) == 16, "a data handle is 16 bytes");

namespace {

constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kFailure = 0xE0FF0001u;
constexpr ORSA_STATUS kInvalidArgument = 0xE0FF0007u;
constexpr ORSA_STATUS kNotFound = 0xE0E00005u;
constexpr ORSA_STATUS kBufferTooShort = 0xE012001Bu;
constexpr ORSA_STATUS kOutOfMemory = 0xE0190016u;

using parcelbuf::Item;
using parcelbuf::Message;
using parcelbuf::MessageRegistry;

// Exceptions must not cross the C boundary: allocation failure becomes kOutOfMemory, and anything
// else becomes kFailure.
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

// A new owning handle to `message`; the registry lock is held.
ORSA_DATA_HANDLE HandleFor(const std::shared_ptr<Message>& message)
{
    // Fields other than version and message stay zeroed; message holds the registry number, and
    // AddOwner counts it as one more owner.
    ORSA_DATA_HANDLE handle{};
    handle.version = 1;
    handle.message = MessageRegistry::Instance().AddOwner(message);
    return handle;
}

// Runs `use(message)` on the handle's message with the registry lock held; kInvalidArgument when the handle
// names no message.
template <typename F>
ORSA_STATUS WithMessage(ORSA_DATA_HANDLE handle, F&& use)
{
    auto& registry = MessageRegistry::Instance();
    // The lock is held across use, so no other thread can release or change the message while use
    // runs.
    auto lock = registry.Lock();
    auto message = registry.Find(handle.message);
    if (!message)
        return kInvalidArgument;
    return use(message);
}

// Appends one value under the registry lock.
ORSA_STATUS Append(ORSA_DATA_HANDLE handle, std::uint32_t fieldId, Item item)
{
    return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
        // operator[] creates the field on first use; values are appended, so the new value takes
        // the next index of that field.
        message->fields[fieldId].push_back(std::move(item));
        return kSuccess;
    });
}

// Reads one value of type T under the registry lock.
template <typename T>
ORSA_STATUS Read(ORSA_DATA_HANDLE handle, std::uint32_t fieldId, std::uint32_t index, T& out)
{
    return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
        const Item* item = message->Find(fieldId, index);
        if (!item)
            return kNotFound;
        // A value of another type at that place gives kInvalidArgument, which is distinct from the
        // kNotFound returned for a missing place.
        const T* value = std::get_if<T>(item);
        if (!value)
            return kInvalidArgument;
        out = *value;
        return kSuccess;
    });
}

} // namespace

extern "C" {

ORSA_STATUS ORSA_Msg_CreateDataHandle(uint32_t nameId, ORSA_DATA_HANDLE* handle)
{
    if (!handle)
        return kInvalidArgument;
    *handle = ORSA_DATA_HANDLE{};
    // The out handle is zeroed first, so any failure, including a caught exception, returns an
    // empty handle.
    return Guarded([&] {
        // The message is built before the lock is taken, because only numbering it needs the
        // registry.
        auto message = std::make_shared<Message>();
        message->nameId = nameId;
        auto lock = MessageRegistry::Instance().Lock();
        *handle = HandleFor(message);
        return kSuccess;
    });
}

ORSA_STATUS ORSA_Msg_DestroyDataHandle(ORSA_DATA_HANDLE* handle)
{
    if (!handle)
        return kInvalidArgument;
    // The caller's handle is cleared before the registry is consulted, even when its number turns
    // out to be unknown.
    ORSA_DATA_HANDLE old = *handle;
    *handle = ORSA_DATA_HANDLE{};
    return Guarded([&] {
        std::shared_ptr<Message> last; // freed after the lock is let go
        auto& registry = MessageRegistry::Instance();
        // lock is declared after last, so lock is destroyed first and the message's final
        // reference goes once the lock is released.
        auto lock = registry.Lock();
        last = registry.Find(old.message);
        return registry.Release(old.message) ? kSuccess : kInvalidArgument;
    });
}

ORSA_STATUS ORSA_Msg_DuplicateDataHandle(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE* copy)
{
    if (!copy)
        return kInvalidArgument;
    *copy = ORSA_DATA_HANDLE{};
    return Guarded([&] {
        return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
            *copy = HandleFor(message->DeepCopy());
            return kSuccess;
        });
    });
}

ORSA_STATUS ORSA_Msg_ShareDataHandle(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE* shared)
{
    if (!shared)
        return kInvalidArgument;
    *shared = ORSA_DATA_HANDLE{};
    return Guarded([&] {
        return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
            *shared = HandleFor(message);
            return kSuccess;
        });
    });
}

ORSA_STATUS ORSA_Msg_GetNameID(ORSA_DATA_HANDLE handle, uint32_t* nameId)
{
    if (!nameId)
        return kInvalidArgument;
    *nameId = 0;
    return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
        *nameId = message->nameId;
        return kSuccess;
    });
}

ORSA_STATUS ORSA_Msg_PutUInt32(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t value)
{
    return Guarded([&] { return Append(handle, fieldId, Item(std::in_place_type<std::uint32_t>, value)); });
}

ORSA_STATUS ORSA_Msg_PutInt32(ORSA_DATA_HANDLE handle, uint32_t fieldId, int32_t value)
{
    return Guarded([&] { return Append(handle, fieldId, Item(std::in_place_type<std::int32_t>, value)); });
}

ORSA_STATUS ORSA_Msg_PutWString(ORSA_DATA_HANDLE handle, uint32_t fieldId, const wchar_t* text, uint32_t length)
{
    // A null text is accepted only with length 0, and then an empty string is stored.
    if (!text && length != 0)
        return kInvalidArgument;
    return Guarded([&] {
        // length counts wide characters and the text need not be terminated; zeros inside the
        // range are kept.
        std::wstring value = text ? std::wstring(text, length) : std::wstring();
        return Append(handle, fieldId, Item(std::move(value)));
    });
}

ORSA_STATUS ORSA_Msg_PutData(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE inner)
{
    return Guarded([&] {
        auto& registry = MessageRegistry::Instance();
        auto lock = registry.Lock();
        auto message = registry.Find(handle.message);
        auto nested = registry.Find(inner.message);
        if (!message || !nested)
            return kInvalidArgument;
        // A copy, so that the caller may release (or change) its own message afterwards and so that no
        // message can ever hold itself.
        auto copy = nested->DeepCopy();
        // The copy is filed under its own name ID rather than under a field the caller chooses, so
        // ORSA_Msg_GetDataAt reads it back from that field.
        message->fields[copy->nameId].emplace_back(std::move(copy));
        return kSuccess;
    });
}

ORSA_STATUS ORSA_Msg_GetUInt32At(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, uint32_t* value)
{
    if (!value)
        return kInvalidArgument;
    *value = 0;
    return Guarded([&] { return Read(handle, fieldId, index, *value); });
}

ORSA_STATUS ORSA_Msg_GetInt32At(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, int32_t* value)
{
    if (!value)
        return kInvalidArgument;
    *value = 0;
    return Guarded([&] { return Read(handle, fieldId, index, *value); });
}

ORSA_STATUS ORSA_Msg_GetDataAt(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, ORSA_DATA_HANDLE* inner)
{
    if (!inner)
        return kInvalidArgument;
    *inner = ORSA_DATA_HANDLE{};
    return Guarded([&] {
        return WithMessage(handle, [&](const std::shared_ptr<Message>& message) {
            const Item* item = message->Find(fieldId, index);
            if (!item)
                return kNotFound;
            // The returned handle refers to the message stored in the parent, not to a copy, so
            // changes made through it show in the parent.
            const auto* nested = std::get_if<std::shared_ptr<Message>>(item);
            if (!nested)
                return kInvalidArgument;
            *inner = HandleFor(*nested);
            return kSuccess;
        });
    });
}

ORSA_STATUS ORSA_Msg_GetWStringAt(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, wchar_t* buffer,
                                  uint32_t capacity, uint32_t* length)
{
    if (!length)
        return kInvalidArgument;
    *length = 0;
    return Guarded([&] {
        std::wstring text;
        ORSA_STATUS status = Read(handle, fieldId, index, text);
        if (status != kSuccess)
            return status;
        // Keeps *length + 1 in the capacity check below from wrapping to 0.
        if (text.size() >= 0xFFFFFFFFu)
            return kFailure;
        *length = static_cast<std::uint32_t>(text.size());
        // A null buffer asks only for the length; the capacity needed is that length plus one for
        // the terminator, so 5 characters need 6.
        if (!buffer)
            return kSuccess;
        if (capacity < *length + 1)
            return kBufferTooShort;
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = L'\0';
        return kSuccess;
    });
}

ORSA_STATUS ORSA_Msg_Serialize(ORSA_DATA_HANDLE handle, uint8_t* buffer, uint32_t* length)
{
    if (!length)
        return kInvalidArgument;
    return Guarded([&] {
        std::string bytes;
        {
            auto& registry = MessageRegistry::Instance();
            auto lock = registry.Lock();
            auto message = registry.Find(handle.message);
            // Encoding runs under the lock into a local string, and the copy to the caller's
            // buffer happens after the lock is released.
            if (!message || !parcelbuf::MessageCodec::Encode(*message, bytes))
                return kInvalidArgument;
        }
        if (bytes.size() > 0xFFFFFFFFu)
            return kFailure;
        // length goes both ways: it brings the buffer's capacity in and returns the size needed,
        // which is set even when the buffer is too short.
        std::uint32_t capacity = *length;
        *length = static_cast<std::uint32_t>(bytes.size());
        if (!buffer)
            return kSuccess;
        if (capacity < bytes.size())
            return kBufferTooShort;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return kSuccess;
    });
}

ORSA_STATUS ORSA_Msg_Parse(const uint8_t* bytes, uint32_t length, ORSA_DATA_HANDLE* handle)
{
    if (!handle || (!bytes && length != 0))
        return kInvalidArgument;
    *handle = ORSA_DATA_HANDLE{};
    return Guarded([&] {
        auto message = parcelbuf::MessageCodec::Decode(
            std::string_view(reinterpret_cast<const char*>(bytes), bytes ? length : 0));
        if (!message)
            return kInvalidArgument;
        // Decoding runs without the lock because no other thread can reach the new message yet.
        auto lock = MessageRegistry::Instance().Lock();
        *handle = HandleFor(message);
        return kSuccess;
    });
}

} // extern "C"
