/*
 * Wraps one data handle of the parcel library, reaching the library through ParcelBufLibrary::Get
 * on each call and returning kMissing when it is absent. Every call that yields a new message
 * writes through Receive, which releases the message already held first, so an out parameter never
 * lands on a live message. Moves transfer the handle and leave the source zeroed. Variable-size
 * reads, text and serialised bytes, ask the library twice: once for the length, then to fill a
 * buffer of that size.
 */
#include "platform/ORSA_DataHandleWrapper.h"

#include "platform/ParcelBufLibrary.h"

#include <memory>
#include <new>
#include <utility>

using platform::ParcelBufLibrary;

// The source is left zeroed, so its destructor releases nothing.
ORSA_DataHandleWrapper::ORSA_DataHandleWrapper(ORSA_DataHandleWrapper&& other) noexcept
    : m_handle(std::exchange(other.m_handle, ORSA_DATA_HANDLE{}))
{
}

ORSA_DataHandleWrapper& ORSA_DataHandleWrapper::operator=(ORSA_DataHandleWrapper&& other) noexcept
{
    // Without this guard a self-move would release the message and then take back the already
    // zeroed handle, leaving the wrapper empty.
    if (this != &other) {
        Reset();
        m_handle = std::exchange(other.m_handle, ORSA_DATA_HANDLE{});
    }
    return *this;
}

void ORSA_DataHandleWrapper::Reset()
{
    if (m_handle.message == 0)
        return;
    // When the library cannot be loaded, the handle is only zeroed, because there is nothing to
    // release it with.
    if (const auto* library = ParcelBufLibrary::Get())
        (void)library->destroyDataHandle(&m_handle);
    m_handle = ORSA_DATA_HANDLE{};
}

ORSA_DATA_HANDLE* ORSA_DataHandleWrapper::Receive()
{
    Reset();
    return &m_handle;
}

ORSA_STATUS ORSA_DataHandleWrapper::Create(std::uint32_t nameId)
{
    const auto* library = ParcelBufLibrary::Get();
    if (!library)
        return ParcelBufLibrary::kMissing;
    // Receive releases the current message before the library fills the handle, so the old message
    // is gone even if creation fails.
    return library->createDataHandle(nameId, Receive());
}

ORSA_STATUS ORSA_DataHandleWrapper::Duplicate(ORSA_DataHandleWrapper& copy) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->duplicateDataHandle(m_handle, copy.Receive()) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::Share(ORSA_DataHandleWrapper& shared) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->shareDataHandle(m_handle, shared.Receive()) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::GetNameID(std::uint32_t& nameId) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->getNameId(m_handle, &nameId) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::PutUInt32(std::uint32_t fieldId, std::uint32_t value)
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->putUInt32(m_handle, fieldId, value) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::PutInt32(std::uint32_t fieldId, std::int32_t value)
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->putInt32(m_handle, fieldId, value) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::PutWString(std::uint32_t fieldId, const std::wstring& text)
{
    const auto* library = ParcelBufLibrary::Get();
    if (!library)
        return ParcelBufLibrary::kMissing;
    // Only lengths that fit the library's 32-bit count are passed; longer text fails before the
    // call is made.
    if (text.size() > 0xFFFFFFFEu)
        return ORSA_E_INVALID_ARG;
    return library->putWString(m_handle, fieldId, text.c_str(), static_cast<std::uint32_t>(text.size()));
}

ORSA_STATUS ORSA_DataHandleWrapper::PutData(const ORSA_DataHandleWrapper& inner)
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->putData(m_handle, inner.m_handle) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::GetUInt32At(std::uint32_t fieldId, std::uint32_t index,
                                                std::uint32_t& value) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->getUInt32At(m_handle, fieldId, index, &value) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::GetInt32At(std::uint32_t fieldId, std::uint32_t index,
                                               std::int32_t& value) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->getInt32At(m_handle, fieldId, index, &value) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::GetDataAt(std::uint32_t fieldId, std::uint32_t index,
                                              ORSA_DataHandleWrapper& inner) const
{
    const auto* library = ParcelBufLibrary::Get();
    return library ? library->getDataAt(m_handle, fieldId, index, inner.Receive()) : ParcelBufLibrary::kMissing;
}

ORSA_STATUS ORSA_DataHandleWrapper::GetWStringAt(std::uint32_t fieldId, std::uint32_t index,
                                                 std::wstring& text) const
{
    text.clear();
    const auto* library = ParcelBufLibrary::Get();
    if (!library)
        return ParcelBufLibrary::kMissing;
    std::uint32_t length = 0;
    // A null buffer with capacity 0 asks only for the length. A failure, or a length of 0, ends
    // here with `text` left empty.
    ORSA_STATUS status = library->getWStringAt(m_handle, fieldId, index, nullptr, 0, &length);
    if (ORSA_FAILED(status) || length == 0)
        return status;
    constexpr std::uint32_t kStackCharacters = 1024;
    // One slot beyond 1024 holds the NUL. Longer text goes to the heap, allocated with nothrow so
    // that a failed allocation becomes a status rather than an exception.
    wchar_t stackBuffer[kStackCharacters + 1];
    std::unique_ptr<wchar_t[]> heapBuffer;
    wchar_t* buffer = stackBuffer;
    if (length > kStackCharacters) {
        heapBuffer.reset(new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1]);
        if (!heapBuffer)
            return ORSA_E_OUT_OF_MEMORY;
        buffer = heapBuffer.get();
    }
    // The capacity passed is length + 1, and the returned `length` is the count copied out.
    // Example: a 2000-character text uses a 2001-character heap buffer, while a 1024-character
    // text fits the stack buffer.
    status = library->getWStringAt(m_handle, fieldId, index, buffer, length + 1, &length);
    if (ORSA_SUCCEEDED(status))
        text.assign(buffer, length);
    return status;
}

ORSA_STATUS ORSA_DataHandleWrapper::Serialize(std::vector<std::uint8_t>& bytes) const
{
    // Cleared here and again on failure, so a caller never sees a partial message.
    bytes.clear();
    const auto* library = ParcelBufLibrary::Get();
    if (!library)
        return ParcelBufLibrary::kMissing;
    std::uint32_t length = 0;
    ORSA_STATUS status = library->serialize(m_handle, nullptr, &length);
    if (ORSA_FAILED(status))
        return status;
    // Sized to the first call's length. The second call may rewrite `length`, but the vector keeps
    // this size.
    bytes.resize(length);
    status = library->serialize(m_handle, bytes.data(), &length);
    if (ORSA_FAILED(status))
        bytes.clear();
    return status;
}

ORSA_STATUS ORSA_DataHandleWrapper::Parse(const std::vector<std::uint8_t>& bytes)
{
    const auto* library = ParcelBufLibrary::Get();
    if (!library)
        return ParcelBufLibrary::kMissing;
    // Guards the cast below: a size past 32 bits fails instead of being truncated.
    if (bytes.size() > 0xFFFFFFFFu)
        return ORSA_E_INVALID_ARG;
    // Receive releases the current message first, so the old message is gone whether or not
    // parsing succeeds.
    return library->parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()), Receive());
}
