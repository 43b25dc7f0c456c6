// The dispatch table behind window.external: look-up by name, ids, argument checks and conversions.

#include <gtest/gtest.h>

#include "os/ui/DispatchTable.h"

using os::ui::DispatchTable;
using os::ui::Variant;

namespace {

// Adds five methods, which get ids 1 to 5 in the order they are added. Each one appends the
// arguments it received, already converted, to *calls and answers a fixed Variant, so calls must
// outlive the table.
DispatchTable SampleTable(std::vector<std::vector<Variant>>* calls)
{
    DispatchTable table;
    auto record = [calls](VARTYPE, Variant answer) {
        return [calls, answer](const std::vector<Variant>& arguments) {
            calls->push_back(arguments);
            return answer;
        };
    };
    table.Add(L"extClose", {}, VT_EMPTY, record(VT_EMPTY, Variant()));
    table.Add(L"extGetCurrentID", {}, VT_BSTR, record(VT_BSTR, Variant::String(L"guid")));
    table.Add(L"extSetWindowPos", {VT_I4, VT_I4}, VT_EMPTY, record(VT_EMPTY, Variant()));
    table.Add(L"extEnableTaskBarUI", {VT_BOOL}, VT_BOOL, record(VT_BOOL, Variant::Int(1)));
    // This method answers 5 although it declares no result, so ResultsTakeTheDeclaredType can show
    // the declared type wins.
    table.Add(L"extOpenNewPage", {VT_BSTR, VT_BSTR}, VT_EMPTY, record(VT_EMPTY, Variant::Int(5)));
    return table;
}

} // namespace

TEST(DispatchTable, NamesAreFoundWithoutRegardToCaseAndIdsCountFromOne)
{
    std::vector<std::vector<Variant>> calls;
    DispatchTable table = SampleTable(&calls);
    struct Case {
        const wchar_t* name;
        HRESULT hr;
        DISPID id;
    };
    // Every casing finds the same id. A longer name or an empty name is unknown and sets the id to
    // DISPID_UNKNOWN, overwriting the 99 set before the call.
    for (const Case& c : {Case{L"extClose", 0, 1}, Case{L"EXTCLOSE", 0, 1}, Case{L"extclose", 0, 1},
                          Case{L"eXtCloSe", 0, 1}, Case{L"extOpenNewPage", 0, 5},
                          Case{L"extClose2", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
                          Case{L"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}}) {
        DISPID id = 99;
        EXPECT_EQ(table.GetIdOfName(c.name, &id), c.hr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST(DispatchTable, ArgumentsAreCheckedAndConvertedBeforeTheCall)
{
    std::vector<std::vector<Variant>> calls;
    DispatchTable table = SampleTable(&calls);
    struct Case {
        const char* what;
        DISPID id;
        std::vector<Variant> arguments;
        HRESULT hr;
        std::vector<Variant> received; // what the method saw, when it was called
        unsigned argumentError;
    };
    // Arguments are converted to the declared types before the call. I4 takes trimmed decimal
    // text, a bool as -1 or 0, and an empty Variant as 0; BSTR takes numbers and bools as text. A
    // failed conversion names the argument's position: "12px" is the second argument, hence 1,
    // while 2147483648 is one past the I4 maximum in the first, hence 0.
    const std::vector<Case> cases = {
        {"numbers", 3, {Variant::Int(-1280), Variant::Int(0)}, 0, {Variant::Int(-1280), Variant::Int(0)}, 0},
        {"numbers as text", 3, {Variant::String(L" 120 "), Variant::String(L"-80")}, 0,
         {Variant::Int(120), Variant::Int(-80)}, 0},
        {"bool as number", 3, {Variant::Bool(true), Variant()}, 0, {Variant::Int(-1), Variant::Int(0)}, 0},
        {"text that is no number", 3, {Variant::Int(1), Variant::String(L"12px")}, DISP_E_TYPEMISMATCH, {}, 1},
        {"number too large", 3, {Variant::String(L"2147483648"), Variant::Int(1)}, DISP_E_OVERFLOW, {}, 0},
        {"too few", 3, {Variant::Int(1)}, DISP_E_PARAMNOTOPTIONAL, {}, 0},
        {"too many", 1, {Variant::Int(1)}, DISP_E_BADPARAMCOUNT, {}, 0},
        {"unknown id", 6, {}, DISP_E_MEMBERNOTFOUND, {}, 0},
        {"bool from text", 4, {Variant::String(L"TRUE")}, 0, {Variant::Bool(true)}, 0},
        {"bool from number", 4, {Variant::Int(0)}, 0, {Variant::Bool(false)}, 0},
        {"text from number and bool", 5, {Variant::Int(42), Variant::Bool(false)}, 0,
         {Variant::String(L"42"), Variant::String(L"0")}, 0},
    };
    // When a check fails the method is never called, so calls stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        Variant result = Variant::String(L"untouched");
        unsigned argumentError = 77;
        EXPECT_EQ(table.Invoke(c.id, c.arguments, &result, &argumentError), c.hr);
        if (c.hr == 0) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.received);
        } else {
            EXPECT_TRUE(calls.empty());
            // The argument index is checked only for conversion errors; count and id errors leave
            // it unchecked.
            if (c.hr == DISP_E_TYPEMISMATCH || c.hr == DISP_E_OVERFLOW) {
                EXPECT_EQ(argumentError, c.argumentError);
            }
        }
    }
}

TEST(DispatchTable, ResultsTakeTheDeclaredType)
{
    std::vector<std::vector<Variant>> calls;
    DispatchTable table = SampleTable(&calls);
    Variant result;
    // The BSTR answer of id 2 is passed through as it is, since it already has the declared type.
    ASSERT_EQ(table.Invoke(2, {}, &result), 0);
    EXPECT_EQ(result, Variant::String(L"guid"));
    ASSERT_EQ(table.Invoke(4, {Variant::Bool(true)}, &result), 0);
    EXPECT_EQ(result, Variant::Bool(true)); // the method answered 1; the caller sees a BOOL
    ASSERT_EQ(table.Invoke(5, {Variant::String(L"a"), Variant::String(L"{}")}, &result), 0);
    EXPECT_EQ(result.Type(), VT_EMPTY); // declared without a result
}
