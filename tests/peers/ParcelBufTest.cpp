/*
 * Tests the message library end to end: creating, filling and reading typed values by field and
 * index, reading strings in two calls, storing messages inside messages, copying versus sharing
 * handles, turning messages into bytes and back, refusing bad bytes and released handles, and
 * appending from several threads. Msg owns one handle and releases it when it goes out of scope.
 * String, UInt and Bytes wrap the read calls and check their status. BuildEnvelope builds the
 * nested request that several tests read back.
 */
#include "orsa/parcelbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Status codes the library returns. The tests compare them exactly and give them no further
// meaning.
constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kInvalidArgument = 0xE0FF0007u;
constexpr ORSA_STATUS kNotFound = 0xE0E00005u;
constexpr ORSA_STATUS kBufferTooShort = 0xE012001Bu;

// Field IDs of the platform client's request and envelope messages.
constexpr uint32_t kRequestName = 0x10014;
// The field IDs live in the 0xE00xx range and the request name in 0x100xx; the tests only need
// them to be distinct.
constexpr uint32_t kJsonString = 0xE001F;
constexpr uint32_t kFlag = 0xE001E;
constexpr uint32_t kProcessId = 0xE000E;
constexpr uint32_t kPackerParam = 0xE001D;

// An owning handle released with the object.
class Msg {
public:
    // EXPECT rather than ASSERT, because a constructor cannot return early; a failed create leaves
    // m_handle zeroed.
    explicit Msg(uint32_t nameId) { EXPECT_EQ(ORSA_Msg_CreateDataHandle(nameId, &m_handle), kSuccess); }
    explicit Msg(ORSA_DATA_HANDLE handle) : m_handle(handle) {}
    ~Msg()
    {
        // Destroying a handle zeroes its message field, so a handle the test already destroyed, or
        // one that was never created, is not released a second time.
        if (m_handle.message)
            ORSA_Msg_DestroyDataHandle(&m_handle);
    }
    // Copying is deleted so that two objects never release the same handle.
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    // Returns a reference so that calls which rewrite the handle, such as destroy or std::swap,
    // update the owned member.
    ORSA_DATA_HANDLE& h() { return m_handle; }

private:
    // Zero-initialized, which is the "no message" state the destructor checks.
    ORSA_DATA_HANDLE m_handle{};
};

// First call passes no buffer to learn the length in characters, without the terminator; the
// second passes length + 1 so the terminator fits.
std::wstring String(ORSA_DATA_HANDLE h, uint32_t field, uint32_t index = 0)
{
    uint32_t length = 0;
    if (ORSA_Msg_GetWStringAt(h, field, index, nullptr, 0, &length) != kSuccess)
        return L"<failed>";
    // The buffer is filled with '#' so the check below proves the library wrote the terminating
    // nul and did not leave old contents.
    std::wstring buffer(length + 1, L'#');
    if (ORSA_Msg_GetWStringAt(h, field, index, buffer.data(), length + 1, &length) != kSuccess)
        return L"<failed>";
    // After the second call, length is the string length again, not the capacity passed in.
    EXPECT_EQ(buffer[length], L'\0');
    buffer.resize(length);
    return buffer;
}

uint32_t UInt(ORSA_DATA_HANDLE h, uint32_t field, uint32_t index = 0)
{
    uint32_t value = 0;
    EXPECT_EQ(ORSA_Msg_GetUInt32At(h, field, index, &value), kSuccess);
    return value;
}

// The size is learned with a null buffer, then the bytes are written; the capacity is in/out and
// must come back equal to the size.
std::vector<uint8_t> Bytes(ORSA_DATA_HANDLE h)
{
    uint32_t length = 0;
    EXPECT_EQ(ORSA_Msg_Serialize(h, nullptr, &length), kSuccess);
    std::vector<uint8_t> bytes(length);
    uint32_t capacity = length;
    EXPECT_EQ(ORSA_Msg_Serialize(h, bytes.data(), &capacity), kSuccess);
    EXPECT_EQ(capacity, length);
    return bytes;
}

// The request envelope the platform client sends: a request message stored inside an envelope.
void BuildEnvelope(Msg& envelope, const std::wstring& json)
{
    // An ASSERT failure here returns only from this helper; the calling test carries on with a
    // partly built envelope.
    Msg request(kRequestName);
    ASSERT_EQ(ORSA_Msg_PutWString(request.h(), kJsonString, json.data(), static_cast<uint32_t>(json.size())),
              kSuccess);
    ASSERT_EQ(ORSA_Msg_PutInt32(request.h(), kFlag, -1), kSuccess);
    ASSERT_EQ(ORSA_Msg_PutUInt32(request.h(), kProcessId, 4242), kSuccess);
    // The envelope records the request's name ID under kPackerParam, so a reader can find which
    // field holds the nested request.
    ASSERT_EQ(ORSA_Msg_PutUInt32(envelope.h(), kPackerParam, kRequestName), kSuccess);
    // PutData takes no field ID: the nested message is stored under its own name ID, here
    // kRequestName.
    ASSERT_EQ(ORSA_Msg_PutData(envelope.h(), request.h()), kSuccess);
}

} // namespace

TEST(ParcelBufTest, ValuesAreKeptByFieldAndIndex)
{
    Msg m(0x1234);
    uint32_t name = 0;
    ASSERT_EQ(ORSA_Msg_GetNameID(m.h(), &name), kSuccess);
    EXPECT_EQ(name, 0x1234u);
    ASSERT_EQ(ORSA_Msg_PutUInt32(m.h(), 7, 10), kSuccess);
    ASSERT_EQ(ORSA_Msg_PutUInt32(m.h(), 7, 11), kSuccess);
    ASSERT_EQ(ORSA_Msg_PutInt32(m.h(), 8, -5), kSuccess);
    // Two puts to field 7 append values 10 and 11 at indexes 0 and 1; they do not overwrite each
    // other.
    EXPECT_EQ(UInt(m.h(), 7, 0), 10u);
    EXPECT_EQ(UInt(m.h(), 7, 1), 11u);
    int32_t signedValue = 0;
    EXPECT_EQ(ORSA_Msg_GetInt32At(m.h(), 8, 0, &signedValue), kSuccess);
    EXPECT_EQ(signedValue, -5);

    struct Case {
        uint32_t field;
        uint32_t index;
        ORSA_STATUS status;
    };
    // Field 7 holds two values, so index 2 is past the end. Field 9 was never written. Field 8
    // holds an int32, so reading it as uint32 is a type mismatch, not a miss.
    const Case misses[] = {{7, 2, kNotFound}, {9, 0, kNotFound}, {8, 0, kInvalidArgument} /* an int32 */};
    for (const auto& c : misses) {
        uint32_t value = 99;
        EXPECT_EQ(ORSA_Msg_GetUInt32At(m.h(), c.field, c.index, &value), c.status) << c.field << "/" << c.index;
        // Every failed read sets the output to 0 rather than leaving the caller's 99 in place.
        EXPECT_EQ(value, 0u);
    }
    // Neither signedness converts to the other: a uint32 field read as int32 is refused too.
    EXPECT_EQ(ORSA_Msg_GetInt32At(m.h(), 7, 0, &signedValue), kInvalidArgument);
    ORSA_DATA_HANDLE inner{};
    EXPECT_EQ(ORSA_Msg_GetDataAt(m.h(), 7, 0, &inner), kInvalidArgument);
    // A null output pointer is refused, not ignored.
    EXPECT_EQ(ORSA_Msg_GetUInt32At(m.h(), 7, 0, nullptr), kInvalidArgument);
}

TEST(ParcelBufTest, StringsAreReadInTwoCalls)
{
    Msg m(1);
    // Six units: "caf", "é", an embedded nul and the emoji. The explicit length keeps the nul,
    // which a plain C string would cut off.
    std::wstring text(L"caf\u00e9\0\U0001F600", 6);
    ASSERT_EQ(ORSA_Msg_PutWString(m.h(), 1, text.data(), static_cast<uint32_t>(text.size())), kSuccess);
    // A null pointer with length 0 stores an empty string; a null pointer with a nonzero length is
    // refused.
    ASSERT_EQ(ORSA_Msg_PutWString(m.h(), 2, nullptr, 0), kSuccess);
    EXPECT_EQ(ORSA_Msg_PutWString(m.h(), 3, nullptr, 4), kInvalidArgument);
    EXPECT_EQ(String(m.h(), 1), text);
    EXPECT_EQ(String(m.h(), 2), L"");

    uint32_t length = 0;
    wchar_t shortBuffer[6];
    // Six units need seven slots with the terminator, so a six-slot buffer is too short, and the
    // needed length, 6, is still reported.
    EXPECT_EQ(ORSA_Msg_GetWStringAt(m.h(), 1, 0, shortBuffer, 6, &length), kBufferTooShort);
    EXPECT_EQ(length, 6u);
    // A missing field resets length to 0.
    EXPECT_EQ(ORSA_Msg_GetWStringAt(m.h(), 3, 0, nullptr, 0, &length), kNotFound);
    EXPECT_EQ(length, 0u);
    // The length pointer is required even when only asking for the size.
    EXPECT_EQ(ORSA_Msg_GetWStringAt(m.h(), 1, 0, nullptr, 0, nullptr), kInvalidArgument);
}

TEST(ParcelBufTest, NestedMessagesAreStoredUnderTheirNameId)
{
    Msg envelope(kRequestName);
    BuildEnvelope(envelope, L"{\"k\":1}");
    // The envelope's kPackerParam value names the field under which the request was stored.
    uint32_t field = UInt(envelope.h(), kPackerParam);
    ORSA_DATA_HANDLE innerHandle{};
    ASSERT_EQ(ORSA_Msg_GetDataAt(envelope.h(), field, 0, &innerHandle), kSuccess);
    // GetDataAt hands out a new handle that the caller must release, so it is wrapped in Msg.
    Msg inner(innerHandle);
    EXPECT_EQ(String(inner.h(), kJsonString), L"{\"k\":1}");
    // The handle reads the stored message itself: a write through it is seen through the parent.
    ASSERT_EQ(ORSA_Msg_PutUInt32(inner.h(), 0x99, 5), kSuccess);
    // Fetching the nested message again shows the 0x99 write, so GetDataAt gives access to the
    // stored message, not a snapshot.
    ORSA_DATA_HANDLE againHandle{};
    ASSERT_EQ(ORSA_Msg_GetDataAt(envelope.h(), field, 0, &againHandle), kSuccess);
    Msg again(againHandle);
    EXPECT_EQ(UInt(again.h(), 0x99), 5u);
    // It outlives the parent.
    ORSA_Msg_DestroyDataHandle(&envelope.h());
    // The inner handle is still readable after the parent is gone. The envelope's destructor then
    // skips release because destroying it zeroed its message field.
    EXPECT_EQ(String(inner.h(), kJsonString), L"{\"k\":1}");
}

TEST(ParcelBufTest, DuplicateCopiesAndShareDoesNot)
{
    Msg original(5);
    BuildEnvelope(original, L"x");
    ORSA_DATA_HANDLE copyHandle{};
    ORSA_DATA_HANDLE sharedHandle{};
    ASSERT_EQ(ORSA_Msg_DuplicateDataHandle(original.h(), &copyHandle), kSuccess);
    ASSERT_EQ(ORSA_Msg_ShareDataHandle(original.h(), &sharedHandle), kSuccess);
    Msg copy(copyHandle);
    Msg shared(sharedHandle);
    EXPECT_NE(copy.h().message, original.h().message);
    EXPECT_EQ(shared.h().message, original.h().message);

    // A write through the shared handle lands in the original message itself.
    ASSERT_EQ(ORSA_Msg_PutUInt32(shared.h(), 1, 1), kSuccess);
    ORSA_DATA_HANDLE nestedCopy{};
    // The copy's nested request is a separate message, so writing field 2 into it must not reach
    // the original's nested request.
    ASSERT_EQ(ORSA_Msg_GetDataAt(copy.h(), kRequestName, 0, &nestedCopy), kSuccess);
    Msg nested(nestedCopy);
    ASSERT_EQ(ORSA_Msg_PutUInt32(nested.h(), 2, 2), kSuccess);

    uint32_t value = 0;
    // Field 1 was written through the shared handle: it is present in the original and absent from
    // the copy.
    EXPECT_EQ(ORSA_Msg_GetUInt32At(original.h(), 1, 0, &value), kSuccess);
    EXPECT_EQ(ORSA_Msg_GetUInt32At(copy.h(), 1, 0, &value), kNotFound);
    ORSA_DATA_HANDLE nestedOriginal{};
    ASSERT_EQ(ORSA_Msg_GetDataAt(original.h(), kRequestName, 0, &nestedOriginal), kSuccess);
    Msg nestedInOriginal(nestedOriginal);
    EXPECT_EQ(ORSA_Msg_GetUInt32At(nestedInOriginal.h(), 2, 0, &value), kNotFound) << "deep copy shares nothing";
}

TEST(ParcelBufTest, MessagesSurviveAByteRoundTrip)
{
    Msg envelope(kRequestName);
    BuildEnvelope(envelope, L"{\"request\":\"caf\u00e9 \U0001F600\"}");
    // INT32_MIN is spelled this way because 2147483648 does not fit in int, so negating that
    // literal would not give an int32 value.
    ASSERT_EQ(ORSA_Msg_PutInt32(envelope.h(), 0xE001A, -2147483647 - 1), kSuccess);
    auto bytes = Bytes(envelope.h());

    ORSA_DATA_HANDLE parsedHandle{};
    ASSERT_EQ(ORSA_Msg_Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsedHandle), kSuccess);
    Msg parsed(parsedHandle);
    // Serializing the parsed message yields the same bytes, so the encoding depends only on the
    // content.
    EXPECT_EQ(Bytes(parsed.h()), bytes);
    uint32_t name = 0;
    ASSERT_EQ(ORSA_Msg_GetNameID(parsed.h(), &name), kSuccess);
    EXPECT_EQ(name, kRequestName);
    int32_t result = 0;
    ASSERT_EQ(ORSA_Msg_GetInt32At(parsed.h(), 0xE001A, 0, &result), kSuccess);
    EXPECT_EQ(result, -2147483647 - 1);
    ORSA_DATA_HANDLE requestHandle{};
    ASSERT_EQ(ORSA_Msg_GetDataAt(parsed.h(), UInt(parsed.h(), kPackerParam), 0, &requestHandle), kSuccess);
    Msg request(requestHandle);
    EXPECT_EQ(String(request.h(), kJsonString), L"{\"request\":\"caf\u00e9 \U0001F600\"}");
    int32_t flag = 0;
    ASSERT_EQ(ORSA_Msg_GetInt32At(request.h(), kFlag, 0, &flag), kSuccess);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(UInt(request.h(), kProcessId), 4242u);

    // The capacity is one byte short of the exact size. The call refuses it and writes the needed
    // size back through the same in/out variable.
    uint32_t capacity = static_cast<uint32_t>(bytes.size()) - 1;
    std::vector<uint8_t> shortBuffer(capacity);
    EXPECT_EQ(ORSA_Msg_Serialize(envelope.h(), shortBuffer.data(), &capacity), kBufferTooShort);
    EXPECT_EQ(capacity, bytes.size());
}

TEST(ParcelBufTest, BytesThatAreNotAMessageAreRefused)
{
    Msg envelope(kRequestName);
    BuildEnvelope(envelope, L"{}");
    auto bytes = Bytes(envelope.h());
    // Reused across the loops below; each failed parse must leave it zeroed.
    ORSA_DATA_HANDLE parsed{};
    // Every shorter prefix, and the whole with a byte too many.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_EQ(ORSA_Msg_Parse(bytes.data(), static_cast<uint32_t>(n), &parsed), kInvalidArgument) << n;
        // A refused parse hands out no handle.
        EXPECT_EQ(parsed.message, 0u);
    }
    auto longer = bytes;
    longer.push_back(0);
    // A trailing byte is refused just like a missing one: the whole buffer must be consumed
    // exactly.
    EXPECT_EQ(ORSA_Msg_Parse(longer.data(), static_cast<uint32_t>(longer.size()), &parsed), kInvalidArgument);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each hand-built buffer breaks one rule named by its label; all must be refused rather than
    // read partly.
    const Case cases[] = {
        {"wrong magic", {'P', 'B', 'U', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"wrong version", {'P', 'B', 'U', 'F', 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"huge field count", {'P', 'B', 'U', 'F', 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge item count", {'P', 'B', 'U', 'F', 1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"unknown type", {'P', 'B', 'U', 'F', 1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0}},
        {"string longer than the bytes",
         {'P', 'B', 'U', 'F', 1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 3, 0xFF, 0xFF, 0, 0}},
        {"string not UTF-8", {'P', 'B', 'U', 'F', 1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0, 0, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ORSA_Msg_Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &parsed), kInvalidArgument)
            << c.what;
    // Null input and null output pointers are refused independently of the byte content.
    EXPECT_EQ(ORSA_Msg_Parse(nullptr, 4, &parsed), kInvalidArgument);
    EXPECT_EQ(ORSA_Msg_Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), kInvalidArgument);

    // Nesting deeper than the format allows is neither written nor read.
    Msg deep(1);
    // Each pass wraps the current message in a new one and swaps, so deep ends up owning the
    // outermost message of a chain 71 messages deep. The swapped-out handle is released by outer's
    // destructor while its message remains stored in its parent.
    for (int level = 0; level < 70; ++level) {
        Msg outer(1);
        ASSERT_EQ(ORSA_Msg_PutData(outer.h(), deep.h()), kSuccess);
        std::swap(deep.h(), outer.h());
    }
    uint32_t length = 0;
    // Too deep to serialize: even the size query is refused.
    EXPECT_EQ(ORSA_Msg_Serialize(deep.h(), nullptr, &length), kInvalidArgument);
    // Builds a byte image by repeating one fixed chunk once per level, followed by a fixed tail.
    auto nestedBytes = [](int levels) {
        std::vector<uint8_t> nested = {'P', 'B', 'U', 'F', 1};
        for (int level = 0; level < levels; ++level)
            nested.insert(nested.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4});
        nested.insert(nested.end(), {1, 0, 0, 0, 0, 0, 0, 0});
        return nested;
    };
    // Ten levels parse and seventy do not, so the limit lies between the two.
    auto shallow = nestedBytes(10);
    ASSERT_EQ(ORSA_Msg_Parse(shallow.data(), static_cast<uint32_t>(shallow.size()), &parsed), kSuccess);
    ORSA_Msg_DestroyDataHandle(&parsed);
    auto tooDeep = nestedBytes(70);
    EXPECT_EQ(ORSA_Msg_Parse(tooDeep.data(), static_cast<uint32_t>(tooDeep.size()), &parsed), kInvalidArgument);
}

TEST(ParcelBufTest, ReleasedHandlesAreRefused)
{
    ORSA_DATA_HANDLE h{};
    ASSERT_EQ(ORSA_Msg_CreateDataHandle(1, &h), kSuccess);
    // A bitwise copy of the handle value, used below to probe reuse after release.
    ORSA_DATA_HANDLE copy = h;
    ASSERT_EQ(ORSA_Msg_DestroyDataHandle(&h), kSuccess);
    // Destroy zeroes the caller's handle.
    EXPECT_EQ(h.message, 0u);
    // The stale copy still carries the old value yet is refused, so the library checks that
    // handles are live rather than trusting the value.
    EXPECT_EQ(ORSA_Msg_PutUInt32(copy, 1, 1), kInvalidArgument);
    EXPECT_EQ(ORSA_Msg_DestroyDataHandle(&copy), kInvalidArgument);
    ORSA_DATA_HANDLE zero{};
    uint32_t name = 7;
    EXPECT_EQ(ORSA_Msg_GetNameID(zero, &name), kInvalidArgument);
    // Even on failure the output name is reset to 0.
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(ORSA_Msg_PutData(zero, zero), kInvalidArgument);
    EXPECT_EQ(ORSA_Msg_CreateDataHandle(1, nullptr), kInvalidArgument);
    EXPECT_EQ(ORSA_Msg_DestroyDataHandle(nullptr), kInvalidArgument);
}

TEST(ParcelBufTest, ThreadsAppendToOneMessage)
{
    Msg m(1);
    // Four threads each append 1000 values to their own field number of one shared message.
    constexpr int kThreads = 4;
    constexpr uint32_t kValues = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ORSA_DATA_HANDLE mine{};
            // Each thread takes its own shared handle onto the same message and releases it when
            // done.
            ASSERT_EQ(ORSA_Msg_ShareDataHandle(m.h(), &mine), kSuccess);
            for (uint32_t i = 0; i < kValues; ++i)
                ASSERT_EQ(ORSA_Msg_PutUInt32(mine, static_cast<uint32_t>(t), i), kSuccess);
            ORSA_Msg_DestroyDataHandle(&mine);
        });
    }
    for (auto& t : threads)
        t.join();
    for (uint32_t t = 0; t < kThreads; ++t) {
        // Index 999 holding 999 and index 1000 missing show that each field got exactly 1000
        // values, kept in order.
        EXPECT_EQ(UInt(m.h(), t, kValues - 1), kValues - 1);
        uint32_t value = 0;
        EXPECT_EQ(ORSA_Msg_GetUInt32At(m.h(), t, kValues, &value), kNotFound);
    }
}
