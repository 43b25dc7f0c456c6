/*
 * Exercises a C JSON API through handles. A Value owns a handle made by CreateJsonHandle, and
 * Reader fills it from text. GetAtKey and GetAtIndex give child handles whose writes land in their
 * parent, while ShareJsonHandle gives another owning handle to the same value. FastWriter and
 * GetString are read in two calls: a length query, then a sized copy. The checks cover compact
 * output, refusals when access does not fit the value, lifetimes once owners go, children of
 * replaced values, copying on put, and threads writing through shared handles.
 */
#include "orsa/jsonbridge.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Returned statuses are compared as whole values; kBufferTooShort is what a read gives when the
// passed capacity cannot hold the text and its terminator.
constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kInvalidArgument = 0xE0FF0007u;
constexpr ORSA_STATUS kNotFound = 0xE0E00005u;
constexpr ORSA_STATUS kBufferTooShort = 0xE012001Bu;

// The two-call reads, as the system makes them.
std::wstring Write(ORSA_JSON_HANDLE h)
{
    // With a null buffer the writer only reports the text's length, without terminator. The second
    // call gets room for one more and must report that same length back, e.g. "null" gives 4,
    // capacity 5, and buffer[4] must then be the terminator.
    uint32_t length = 0;
    if (ORSA_PA_JsonValue_FastWriter(h, nullptr, &length) != kSuccess)
        return L"<failed>";
    // The '#' fill makes a terminator that the writer did not put at buffer[length] show up as a
    // failed expectation.
    std::wstring buffer(length + 1, L'#');
    uint32_t capacity = length + 1;
    // capacity is in and out: it goes in as the room given and comes back as the characters
    // written, so anything but the first call's length counts as a failure.
    if (ORSA_PA_JsonValue_FastWriter(h, buffer.data(), &capacity) != kSuccess || capacity != length)
        return L"<failed>";
    EXPECT_EQ(buffer[length], L'\0');
    buffer.resize(length);
    return buffer;
}

std::wstring String(ORSA_JSON_HANDLE h)
{
    // Same two-call pattern as Write, but the second call's returned capacity is not checked; the
    // result is cut to the first call's length instead.
    uint32_t length = 0;
    if (ORSA_PA_JsonValue_GetString(h, nullptr, &length) != kSuccess)
        return L"<failed>";
    std::wstring buffer(length + 1, L'#');
    uint32_t capacity = length + 1;
    if (ORSA_PA_JsonValue_GetString(h, buffer.data(), &capacity) != kSuccess)
        return L"<failed>";
    // Resizing by length rather than at the first zero keeps embedded NUL characters, which the
    // "a\0b" member relies on.
    buffer.resize(length);
    return buffer;
}

// GetAtKey also creates a missing member, so this doubles as an adder; on failure the expectation
// is recorded and the zero-initialized handle comes back.
ORSA_JSON_HANDLE Key(ORSA_JSON_HANDLE h, const wchar_t* key)
{
    ORSA_JSON_HANDLE child{};
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtKey(h, &child, key), kSuccess);
    return child;
}

// An owning handle destroyed with the object.
class Value {
public:
    Value()
    {
        m_handle.version = 1;
        // version is set before the call; CreateJsonHandle fills the rest of the handle in place.
        EXPECT_EQ(ORSA_PA_JsonValue_CreateJsonHandle(&m_handle), kSuccess);
    }
    // Delegating first means the handle exists before Reader parses into it.
    explicit Value(const wchar_t* text) : Value() { EXPECT_EQ(ORSA_PA_JsonValue_Reader(m_handle, text), kSuccess); }
    ~Value()
    {
        // A handle already destroyed has value zero (shown by the child test) and a second destroy
        // is refused, so zeroed handles are skipped.
        if (m_handle.value)
            ORSA_PA_JsonValue_DestroyJsonHandle(&m_handle);
    }
    // Copying would destroy one handle twice; a second owner is made with ShareJsonHandle instead.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    // Returned by reference so calls that take the handle's address act on the owned handle
    // itself.
    ORSA_JSON_HANDLE& h() { return m_handle; }

private:
    ORSA_JSON_HANDLE m_handle{};
};

} // namespace

TEST(JsonBridgeTest, ParsedTextWritesBackCompact)
{
    Value v(L"{ \"b\" : [1, -2, {\"c\": \"x\"}],\n \"a\": true, \"n\": null, \"d\": 1.5, \"s\": \"caf\u00e9 \U0001F600\" }");
    // Members come back sorted by key (b,a,n,d,s in, a,b,d,n,s out), without whitespace, and
    // non-ASCII characters pass through unescaped; a handle never read writes "null".
    EXPECT_EQ(Write(v.h()), L"{\"a\":true,\"b\":[1,-2,{\"c\":\"x\"}],\"d\":1.5,\"n\":null,\"s\":\"caf\u00e9 \U0001F600\"}");
    Value empty;
    EXPECT_EQ(Write(empty.h()), L"null");
}

TEST(JsonBridgeTest, TextThatDoesNotParseLeavesAnEmptyValue)
{
    const wchar_t* bad[] = {L"", L"not json", L"{\"a\":", L"{} trailing", L"[1,,2]", L"{\"a\" 1}"};
    for (const wchar_t* text : bad) {
        Value v(L"{\"kept\":1}");
        // A failed parse does not keep the earlier value: the handle is left null, so the "kept"
        // member is gone afterwards.
        EXPECT_EQ(ORSA_PA_JsonValue_Reader(v.h(), text), kInvalidArgument) << text;
        EXPECT_EQ(Write(v.h()), L"null") << text;
        EXPECT_EQ(ORSA_PA_JsonValue_isMember(v.h(), L"kept"), kNotFound);
    }
    Value v(L"[1]");
    // A null text fails like bad text and also empties the value.
    EXPECT_EQ(ORSA_PA_JsonValue_Reader(v.h(), nullptr), kInvalidArgument);
    EXPECT_EQ(Write(v.h()), L"null");
}

TEST(JsonBridgeTest, ChildHandlesWriteIntoTheirParent)
{
    Value v;
    // A missing key is created; writing through the child adds the member.
    ORSA_JSON_HANDLE group = Key(v.h(), L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE");
    ASSERT_EQ(ORSA_PA_JsonValue_PutString(Key(group, L"ID_DATA_UIFRMWRK_URI"), L"/main/index.html"), kSuccess);
    ASSERT_EQ(ORSA_PA_JsonValue_PutUInt(Key(group, L"ID_DATA_UIFRMWRK_ADD_STYLES"), 0x40000), kSuccess);
    ASSERT_EQ(ORSA_PA_JsonValue_PutInt(Key(v.h(), L"i"), -7), kSuccess);
    // Any nonzero bool argument is stored as true; 5 writes true.
    ASSERT_EQ(ORSA_PA_JsonValue_PutBool(Key(v.h(), L"b"), 5), kSuccess);
    ORSA_JSON_HANDLE mode = Key(group, L"ID_DATA_UIFRMWRK_MODE");
    for (uint32_t i = 0; i < 2; ++i) {
        ORSA_JSON_HANDLE element{};
        // The mode member starts as a fresh null; index 0 then index 1 each append at the end,
        // making it an array of two.
        ASSERT_EQ(ORSA_PA_JsonValue_GetAtIndex(mode, &element, i), kSuccess);
        ASSERT_EQ(ORSA_PA_JsonValue_PutString(element, i ? L"second" : L"first"), kSuccess);
    }
    EXPECT_EQ(Write(v.h()), L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_ADD_STYLES\":262144,"
                            L"\"ID_DATA_UIFRMWRK_MODE\":[\"first\",\"second\"],"
                            L"\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\"},\"b\":true,\"i\":-7}");
    EXPECT_EQ(Write(group), L"{\"ID_DATA_UIFRMWRK_ADD_STYLES\":262144,\"ID_DATA_UIFRMWRK_MODE\":[\"first\",\"second\"],"
                            L"\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\"}");

    // Destroying a child only clears it; the parent's value stays.
    ORSA_JSON_HANDLE child = Key(v.h(), L"i");
    // Destroying a handle obtained from Key only zeroes that handle; the member it pointed at
    // stays in the parent.
    EXPECT_EQ(ORSA_PA_JsonValue_DestroyJsonHandle(&child), kSuccess);
    EXPECT_EQ(child.value, 0u);
    EXPECT_EQ(ORSA_PA_JsonValue_isMember(v.h(), L"i"), kSuccess);
}

TEST(JsonBridgeTest, AccessThatDoesNotFitTheValueFails)
{
    Value v(L"{\"s\":\"text\",\"a\":[1,2]}");
    ORSA_JSON_HANDLE child{};
    // Key access on a string or an array and index access on an object fail, as do a null key and
    // a null output handle.
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtKey(Key(v.h(), L"s"), &child, L"k"), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtKey(Key(v.h(), L"a"), &child, L"k"), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtIndex(v.h(), &child, 0), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtKey(v.h(), &child, nullptr), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtKey(v.h(), nullptr, L"s"), kInvalidArgument);
    // An array grows by one at its end, never further out.
    ORSA_JSON_HANDLE array = Key(v.h(), L"a");
    // The array has size 2: index 2 appends a null, while 3 and 0xFFFFFFFF lie beyond the end and
    // fail without growing it.
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtIndex(array, &child, 3), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtIndex(array, &child, 0xFFFFFFFFu), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_GetAtIndex(array, &child, 2), kSuccess);
    EXPECT_EQ(Write(array), L"[1,2,null]");
    // isMember on an array does not treat "0" as an index.
    EXPECT_EQ(ORSA_PA_JsonValue_isMember(array, L"0"), kNotFound);
    EXPECT_EQ(ORSA_PA_JsonValue_isMember(v.h(), nullptr), kInvalidArgument);
    // size starts at 99 so the overwrite is visible; two object members give 2, and a string gives
    // 0 with success.
    uint32_t size = 99;
    EXPECT_EQ(ORSA_PA_JsonValue_GetSize(v.h(), &size), kSuccess);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(ORSA_PA_JsonValue_GetSize(Key(v.h(), L"s"), &size), kSuccess);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ORSA_PA_JsonValue_GetSize(v.h(), nullptr), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_PutString(v.h(), nullptr), kInvalidArgument);
}

TEST(JsonBridgeTest, UnsignedReadsOnlyWholeNumbersInRange)
{
    struct Case {
        const wchar_t* text;
        ORSA_STATUS status;
        uint32_t value;
    };
    const Case cases[] = {
        {L"5", kSuccess, 5},
        {L"0", kSuccess, 0},
        {L"4294967295", kSuccess, 0xFFFFFFFFu},
        {L"4294967296", kInvalidArgument, 0},
        {L"-1", kInvalidArgument, 0},
        {L"3.0", kSuccess, 3},
        {L"1.5", kInvalidArgument, 0},
        {L"\"5\"", kInvalidArgument, 0},
        {L"true", kInvalidArgument, 0},
        {L"null", kInvalidArgument, 0},
        {L"[1]", kInvalidArgument, 0},
    };
    // Each text is parsed as the root. GetUInt accepts whole numbers from 0 to 4294967295, so 3.0
    // reads as 3. A failure also writes 0 over the 12345 placed beforehand.
    for (const auto& c : cases) {
        Value v(c.text);
        uint32_t value = 12345;
        EXPECT_EQ(ORSA_PA_JsonValue_GetUInt(v.h(), &value), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(JsonBridgeTest, StringsAreReadInTwoCalls)
{
    // The doubled backslash passes the JSON escape for a NUL character to the parser, not a C++
    // NUL.
    Value v(L"{\"s\":\"caf\u00e9 \U0001F600\",\"nul\":\"a\\u0000b\",\"n\":1}");
    ORSA_JSON_HANDLE s = Key(v.h(), L"s");
    uint32_t length = 0;
    ASSERT_EQ(ORSA_PA_JsonValue_GetString(s, nullptr, &length), kSuccess);
    EXPECT_EQ(length, 6u); // characters, the emoji being one
    wchar_t shortBuffer[6];
    uint32_t capacity = 6;
    // Six characters plus terminator need 7, so capacity 6 fails and comes back as the needed
    // length without terminator.
    EXPECT_EQ(ORSA_PA_JsonValue_GetString(s, shortBuffer, &capacity), kBufferTooShort);
    EXPECT_EQ(capacity, 6u);
    EXPECT_EQ(String(s), L"caf\u00e9 \U0001F600");
    EXPECT_EQ(String(Key(v.h(), L"nul")), std::wstring(L"a\0b", 3));

    // Anything but a string fails and reports length 0.
    length = 9;
    // length is set to 9 first to show that a failed read overwrites it with 0.
    EXPECT_EQ(ORSA_PA_JsonValue_GetString(Key(v.h(), L"n"), nullptr, &length), kInvalidArgument);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ORSA_PA_JsonValue_GetString(s, nullptr, nullptr), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_FastWriter(v.h(), nullptr, nullptr), kInvalidArgument);
    capacity = 3;
    wchar_t small[3];
    // A too-small buffer for the writer reports the full text length, the same as a successful
    // write gives.
    EXPECT_EQ(ORSA_PA_JsonValue_FastWriter(v.h(), small, &capacity), kBufferTooShort);
    EXPECT_EQ(capacity, Write(v.h()).size());
}

TEST(JsonBridgeTest, SharedHandlesSeeOneValue)
{
    // Allocated on the heap so this owner can be destroyed partway through while other handles
    // live on.
    auto* original = new Value(L"{\"a\":1}");
    ORSA_JSON_HANDLE shared{};
    ASSERT_EQ(ORSA_PA_JsonValue_ShareJsonHandle(original->h(), &shared), kSuccess);
    // A member added through the shared handle appears when writing through the original.
    ASSERT_EQ(ORSA_PA_JsonValue_PutUInt(Key(shared, L"b"), 2), kSuccess);
    EXPECT_EQ(Write(original->h()), L"{\"a\":1,\"b\":2}");
    ORSA_JSON_HANDLE child = Key(original->h(), L"a");
    // The value lives as long as one owning handle does; children stay usable with it.
    delete original;
    // Deleting the first owner leaves the shared handle keeping the value alive, and the child
    // taken from the original still reads.
    EXPECT_EQ(Write(shared), L"{\"a\":1,\"b\":2}");
    EXPECT_EQ(Write(child), L"1");
    // Sharing a child gives an owning handle to that member.
    ORSA_JSON_HANDLE sharedChild{};
    // sharedChild owns the member b, so destroying shared does not end it.
    ASSERT_EQ(ORSA_PA_JsonValue_ShareJsonHandle(Key(shared, L"b"), &sharedChild), kSuccess);
    ASSERT_EQ(ORSA_PA_JsonValue_DestroyJsonHandle(&shared), kSuccess);
    EXPECT_EQ(Write(sharedChild), L"2");
    ASSERT_EQ(ORSA_PA_JsonValue_DestroyJsonHandle(&sharedChild), kSuccess);

    // Once the last owner is gone every handle of the value is refused, not followed.
    uint32_t length = 0;
    // After the last owner is destroyed, reads and writes through the old child handle return
    // InvalidArgument.
    EXPECT_EQ(ORSA_PA_JsonValue_FastWriter(child, nullptr, &length), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_PutInt(child, 1), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_DestroyJsonHandle(&sharedChild), kInvalidArgument); // zeroed by the first
    ORSA_JSON_HANDLE zero{};
    // Zero handles and null handle pointers are refused by share, reader, create and destroy.
    EXPECT_EQ(ORSA_PA_JsonValue_ShareJsonHandle(zero, &shared), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_Reader(zero, L"1"), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_CreateJsonHandle(nullptr), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_DestroyJsonHandle(nullptr), kInvalidArgument);
}

// A child refers to its place in the parent, so replacing the parent's value never leaves it pointing at
// freed memory: reads fail when the place is gone, writes make it again when they can.
TEST(JsonBridgeTest, ChildOfAReplacedValueIsFoundAgainOrRefused)
{
    Value v(L"{\"a\":{\"b\":1}}");
    ORSA_JSON_HANDLE a = Key(v.h(), L"a");
    ORSA_JSON_HANDLE b = Key(a, L"b");
    // Reader replaces the whole root, but b is found again by its key path and reads the new 2.
    ASSERT_EQ(ORSA_PA_JsonValue_Reader(v.h(), L"{\"a\":{\"b\":2}}"), kSuccess);
    EXPECT_EQ(Write(b), L"2");
    // With a now a string, b's place is gone: its read and write fail and the parent is left
    // unchanged.
    ASSERT_EQ(ORSA_PA_JsonValue_PutString(a, L"now a string"), kSuccess);
    uint32_t value = 0;
    EXPECT_EQ(ORSA_PA_JsonValue_GetUInt(b, &value), kInvalidArgument);
    EXPECT_EQ(ORSA_PA_JsonValue_PutUInt(b, 3), kInvalidArgument);
    EXPECT_EQ(Write(v.h()), L"{\"a\":\"now a string\"}");
    ASSERT_EQ(ORSA_PA_JsonValue_Reader(v.h(), L"{}"), kSuccess);
    // After the root becomes {}, b's place is gone again and isMember is refused, yet the write
    // below remakes a and b as objects.
    EXPECT_EQ(ORSA_PA_JsonValue_isMember(b, L"x"), kInvalidArgument);
    ASSERT_EQ(ORSA_PA_JsonValue_PutUInt(b, 3), kSuccess);
    EXPECT_EQ(Write(v.h()), L"{\"a\":{\"b\":3}}");
}

TEST(JsonBridgeTest, PuttingAValueCopiesIt)
{
    Value source(L"{\"k\":1}");
    Value target;
    // The source is copied into target's "copy", so changing source's k afterwards leaves the copy
    // at 1.
    ASSERT_EQ(ORSA_PA_JsonValue_PutJsonHandle(Key(target.h(), L"copy"), source.h()), kSuccess);
    ASSERT_EQ(ORSA_PA_JsonValue_PutUInt(Key(source.h(), L"k"), 2), kSuccess);
    EXPECT_EQ(Write(target.h()), L"{\"copy\":{\"k\":1}}");
    // A value put into its own member: the member exists (as null) from the key lookup on, so the copy holds it.
    ASSERT_EQ(ORSA_PA_JsonValue_PutJsonHandle(Key(source.h(), L"self"), source.h()), kSuccess);
    // Key creates self as null first; the copy taken of source then holds {k:2,self:null}, one
    // level deep.
    EXPECT_EQ(Write(source.h()), L"{\"k\":2,\"self\":{\"k\":2,\"self\":null}}");
    ORSA_JSON_HANDLE zero{};
    // A zero source is refused and the target keeps its earlier content.
    EXPECT_EQ(ORSA_PA_JsonValue_PutJsonHandle(target.h(), zero), kInvalidArgument);
    EXPECT_EQ(Write(target.h()), L"{\"copy\":{\"k\":1}}");
}

TEST(JsonBridgeTest, ThreadsWriteOneValueThroughSharedHandles)
{
    // Four threads each take their own shared handle and write only key t0 to t3. Each writes i
    // from 0 to 499, so each member's last write is 499, while whole-value writes of the shared
    // root run between the puts.
    Value v(L"{}");
    constexpr int kThreads = 4;
    constexpr uint32_t kWrites = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ORSA_JSON_HANDLE mine{};
            ASSERT_EQ(ORSA_PA_JsonValue_ShareJsonHandle(v.h(), &mine), kSuccess);
            std::wstring key = L"t" + std::to_wstring(t);
            for (uint32_t i = 0; i < kWrites; ++i) {
                ORSA_JSON_HANDLE member{};
                ASSERT_EQ(ORSA_PA_JsonValue_GetAtKey(mine, &member, key.c_str()), kSuccess);
                ASSERT_EQ(ORSA_PA_JsonValue_PutUInt(member, i), kSuccess);
                uint32_t length = 0;
                ASSERT_EQ(ORSA_PA_JsonValue_FastWriter(mine, nullptr, &length), kSuccess);
            }
            // Only the thread's own owner is destroyed; v still owns the value for the final
            // check.
            ORSA_PA_JsonValue_DestroyJsonHandle(&mine);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Write(v.h()), L"{\"t0\":499,\"t1\":499,\"t2\":499,\"t3\":499}");
}
