// JsonWrapper: one JSON value of the platform's JSON library; all JSON in the system is read and built through it.
#pragma once

#include "orsa/jsonbridge.h"
#include "platform/OrsaStatus.h"

#include <cstdint>
#include <memory>
#include <string>

// A wrapper holds a JSON handle and the status of the last library call made through it. A wrapper that made
// its handle (constructed, or copied: a copy shares the value) owns it and releases it when destroyed.
//
// Member and element access returns a child wrapper that refers into this value: writing through it changes
// this value, and a missing key is created by the access, so assignment through it adds the member. The child
// is owned by this wrapper and replaced, and destroyed, by the next access; a reference to an earlier child
// must not be kept across a later access.
//
// Assignment writes a value into the wrapped value (through a child, into the parent); copy construction
// shares the value instead. A wrapper is used by one thread at a time.
class JsonWrapper {
public:
    // An empty value, made by the library; the wrapper owns it when that succeeds.
    JsonWrapper();
    JsonWrapper(const JsonWrapper& other);
    ~JsonWrapper();

    JsonWrapper& operator=(const JsonWrapper& value); // a copy of `value`'s value
    // Text ends at its first NUL: the library takes NUL-terminated text.
    JsonWrapper& operator=(const std::wstring& text);
    JsonWrapper& operator=(const wchar_t* text);
    JsonWrapper& operator=(std::int32_t value);
    JsonWrapper& operator=(std::uint32_t value);
    JsonWrapper& operator=(bool value);

    JsonWrapper& operator[](const std::wstring& key);
    JsonWrapper& operator[](const wchar_t* key);
    JsonWrapper& operator[](std::uint32_t index);

    bool HasMember(const std::wstring& key);
    std::uint32_t Size();
    // The text of a string value; empty on any failure.
    std::wstring GetString();
    // A whole number from 0 to 0xFFFFFFFF; 0 on any failure.
    std::uint32_t GetUInt();

    // Replaces the value with the parsed text; a text that does not parse leaves the value empty and the last
    // status failed.
    ORSA_STATUS Parse(const std::wstring& text);
    // The compact JSON text of the value; empty on any failure.
    std::wstring ToJsonString();

    ORSA_STATUS LastStatus() const { return m_lastStatus; }
    bool Owns() const { return m_owns; }
    const ORSA_JSON_HANDLE& Handle() const { return m_handle; }

private:
    // A child: refers into its parent's value and owns nothing.
    struct ChildTag {};
    JsonWrapper(ChildTag, const ORSA_JSON_HANDLE& handle);

    JsonWrapper& Child(const ORSA_JSON_HANDLE& handle);
    // Reads a text in two calls through `read` (the length, then a buffer of length + 1).
    template <typename Read>
    std::wstring ReadText(Read read);

    ORSA_JSON_HANDLE m_handle{};
    bool m_owns = false;
    std::unique_ptr<JsonWrapper> m_child;
    ORSA_STATUS m_lastStatus = ORSA_E_FAIL;
};
