// ORSA_DataHandleWrapper: the owner of one data handle of the platform's message library.
#pragma once

#include "orsa/parcelbuf.h"
#include "platform/OrsaStatus.h"

#include <cstdint>
#include <string>
#include <vector>

// Owns one data handle and releases it with ORSA_Msg_DestroyDataHandle when destroyed or replaced. Move-only.
// A wrapper that holds no message keeps a zeroed handle; calls through it fail with the library's status.
class ORSA_DataHandleWrapper {
public:
    ORSA_DataHandleWrapper() = default;
    ~ORSA_DataHandleWrapper() { Reset(); }
    ORSA_DataHandleWrapper(ORSA_DataHandleWrapper&& other) noexcept;
    ORSA_DataHandleWrapper& operator=(ORSA_DataHandleWrapper&& other) noexcept;
    ORSA_DataHandleWrapper(const ORSA_DataHandleWrapper&) = delete;
    ORSA_DataHandleWrapper& operator=(const ORSA_DataHandleWrapper&) = delete;

    // Releases any message held and creates a new one with the given name ID.
    [[nodiscard]] ORSA_STATUS Create(std::uint32_t nameId);
    // Releases the message held (if any) and zeroes the handle.
    void Reset();
    bool Valid() const { return m_handle.message != 0; }
    const ORSA_DATA_HANDLE& Handle() const { return m_handle; }
    // Releases the message held and gives the zeroed handle to a call that fills it (an out parameter).
    ORSA_DATA_HANDLE* Receive();

    [[nodiscard]] ORSA_STATUS Duplicate(ORSA_DataHandleWrapper& copy) const;
    [[nodiscard]] ORSA_STATUS Share(ORSA_DataHandleWrapper& shared) const;
    [[nodiscard]] ORSA_STATUS GetNameID(std::uint32_t& nameId) const;

    [[nodiscard]] ORSA_STATUS PutUInt32(std::uint32_t fieldId, std::uint32_t value);
    [[nodiscard]] ORSA_STATUS PutInt32(std::uint32_t fieldId, std::int32_t value);
    [[nodiscard]] ORSA_STATUS PutWString(std::uint32_t fieldId, const std::wstring& text);
    // Stores a copy of `inner` in the field named by inner's name ID.
    [[nodiscard]] ORSA_STATUS PutData(const ORSA_DataHandleWrapper& inner);

    [[nodiscard]] ORSA_STATUS GetUInt32At(std::uint32_t fieldId, std::uint32_t index, std::uint32_t& value) const;
    [[nodiscard]] ORSA_STATUS GetInt32At(std::uint32_t fieldId, std::uint32_t index, std::int32_t& value) const;
    [[nodiscard]] ORSA_STATUS GetDataAt(std::uint32_t fieldId, std::uint32_t index, ORSA_DataHandleWrapper& inner) const;
    // Read in two calls: the length first, then the text into a buffer of length + 1 characters (on the stack up
    // to 1024 characters, else on the heap; 0xE0190016 when that allocation fails). A length of 0 gives an
    // empty text and the first call's status.
    [[nodiscard]] ORSA_STATUS GetWStringAt(std::uint32_t fieldId, std::uint32_t index, std::wstring& text) const;

    // The message as bytes and back, for carrying it to another process.
    [[nodiscard]] ORSA_STATUS Serialize(std::vector<std::uint8_t>& bytes) const;
    [[nodiscard]] ORSA_STATUS Parse(const std::vector<std::uint8_t>& bytes);

private:
    ORSA_DATA_HANDLE m_handle{};
};
