/*
 * Tests the message wrapper: building messages with typed fields, nesting one message in another,
 * converting them to bytes and back, and how wrappers share, copy, move and release the underlying
 * handle. Fields are stored under numeric IDs and read back by ID and index. A missing field gives
 * ORSA_E_NOT_FOUND. The last test follows one message through Share, Duplicate, move and Reset,
 * and shows that it lives until its last handle is released.
 */
#include "platform/ORSA_DataHandleWrapper.h"

#include <gtest/gtest.h>

namespace {

// Message and field IDs used by the envelope; the tests rely only on their being distinct and on
// kPackerParam carrying kAnswerName.
constexpr std::uint32_t kEnvelopeName = 0x10014;
constexpr std::uint32_t kJsonString = 0xE001F;
constexpr std::uint32_t kMailResult = 0xE001A;
constexpr std::uint32_t kPackerParam = 0xE001D;
constexpr std::uint32_t kAnswerName = 0x20001;

} // namespace

// An answer envelope as the platform service returns it: the mail result, the field ID of the answer and the
// answer message under that ID; it must arrive whole after a trip through bytes.
TEST(ORSA_DataHandleWrapperTest, NestedMessageSurvivesAByteRoundTrip)
{
    ORSA_DataHandleWrapper answer;
    ASSERT_EQ(answer.Create(kAnswerName), ORSA_SUCCESS);
    // 3000 non-ASCII characters make the JSON long and check that wide characters come through
    // serialization unchanged.
    std::wstring longJson = L"{\"text\":\"" + std::wstring(3000, L'\u00e9') + L"\"}";
    ASSERT_EQ(answer.PutWString(kJsonString, longJson), ORSA_SUCCESS);
    ORSA_DataHandleWrapper envelope;
    ASSERT_EQ(envelope.Create(kEnvelopeName), ORSA_SUCCESS);
    ASSERT_EQ(envelope.PutInt32(kMailResult, -536870905), ORSA_SUCCESS);
    // The envelope stores the answer's name ID as a field, so a receiver can find the nested
    // message by it.
    ASSERT_EQ(envelope.PutUInt32(kPackerParam, kAnswerName), ORSA_SUCCESS);
    ASSERT_EQ(envelope.PutData(answer), ORSA_SUCCESS);

    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(envelope.Serialize(bytes), ORSA_SUCCESS);
    ASSERT_FALSE(bytes.empty());
    ORSA_DataHandleWrapper received;
    ASSERT_EQ(received.Parse(bytes), ORSA_SUCCESS);

    std::uint32_t name = 0;
    ASSERT_EQ(received.GetNameID(name), ORSA_SUCCESS);
    EXPECT_EQ(name, kEnvelopeName);
    std::int32_t result = 0;
    ASSERT_EQ(received.GetInt32At(kMailResult, 0, result), ORSA_SUCCESS);
    EXPECT_EQ(result, -536870905);
    std::uint32_t field = 0;
    ASSERT_EQ(received.GetUInt32At(kPackerParam, 0, field), ORSA_SUCCESS);
    ORSA_DataHandleWrapper inner;
    // The nested message is looked up under the ID read from kPackerParam, not under the constant,
    // as a receiver would do it.
    ASSERT_EQ(received.GetDataAt(field, 0, inner), ORSA_SUCCESS);
    std::wstring json;
    ASSERT_EQ(inner.GetWStringAt(kJsonString, 0, json), ORSA_SUCCESS); // longer than the stack buffer
    EXPECT_EQ(json, longJson);
}

TEST(ORSA_DataHandleWrapperTest, StringsOfEveryLength)
{
    ORSA_DataHandleWrapper message;
    ASSERT_EQ(message.Create(1), ORSA_SUCCESS);
    // Lengths 0, 5, 1024 and 1025 cover the empty string and both sides of 1024 characters.
    const std::wstring texts[] = {L"", L"short", std::wstring(1024, L'a'), std::wstring(1025, L'b')};
    // Each text goes under its own field ID, equal to its index in the array.
    for (std::uint32_t i = 0; i < std::size(texts); ++i)
        ASSERT_EQ(message.PutWString(i, texts[i]), ORSA_SUCCESS);
    for (std::uint32_t i = 0; i < std::size(texts); ++i) {
        std::wstring text = L"stale";
        EXPECT_EQ(message.GetWStringAt(i, 0, text), ORSA_SUCCESS) << i;
        EXPECT_EQ(text, texts[i]) << i;
    }
    std::wstring missing = L"stale";
    EXPECT_EQ(message.GetWStringAt(99, 0, missing), ORSA_E_NOT_FOUND);
    // A missing field also clears the output string instead of leaving it stale.
    EXPECT_EQ(missing, L"");
}

TEST(ORSA_DataHandleWrapperTest, OwnershipMovesAndDuplicatesAreDeep)
{
    ORSA_DataHandleWrapper first;
    ASSERT_EQ(first.Create(7), ORSA_SUCCESS);
    ASSERT_EQ(first.PutUInt32(1, 10), ORSA_SUCCESS);
    ORSA_DataHandleWrapper copy;
    ORSA_DataHandleWrapper shared;
    // Duplicate makes a separate copy; Share gives a second handle to the same message.
    ASSERT_EQ(first.Duplicate(copy), ORSA_SUCCESS);
    ASSERT_EQ(first.Share(shared), ORSA_SUCCESS);
    // Putting ID 1 again adds a second value at index 1 and keeps index 0, so the shared write
    // shows in first and not in copy.
    ASSERT_EQ(shared.PutUInt32(1, 11), ORSA_SUCCESS);
    std::uint32_t value = 0;
    EXPECT_EQ(first.GetUInt32At(1, 1, value), ORSA_SUCCESS);
    EXPECT_EQ(value, 11u);
    EXPECT_EQ(copy.GetUInt32At(1, 1, value), ORSA_E_NOT_FOUND);

    ORSA_DataHandleWrapper moved(std::move(first));
    // A moved-from wrapper holds no handle.
    EXPECT_FALSE(first.Valid());
    EXPECT_TRUE(moved.Valid());
    // The raw handle is kept so the test can show later that it no longer refers to a live
    // message.
    ORSA_DATA_HANDLE old = moved.Handle();
    moved = std::move(copy); // releases its handle of the first message; `shared` still holds that message
    EXPECT_EQ(shared.GetUInt32At(1, 0, value), ORSA_SUCCESS);
    EXPECT_EQ(value, 10u);
    shared.Reset(); // the last handle: the message goes
    ORSA_DataHandleWrapper probe;
    *probe.Receive() = old;
    // Once the message is gone, the library rejects the old handle with ORSA_E_INVALID_ARG.
    EXPECT_EQ(probe.GetUInt32At(1, 0, value), ORSA_E_INVALID_ARG);
    *probe.Receive() = ORSA_DATA_HANDLE{}; // Receive() released nothing real: the library refused `old`
}
