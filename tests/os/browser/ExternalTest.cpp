// window.external: the host's dispatch table reached from script in any letter case, with arguments
// converted to the table's types and typed results, errors the script can catch, and calls that run
// script in the same page again.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include "os/browser/PageScript.h"
#include "os/kernel/Text.h"

using namespace browsertest;
using os::ui::Variant;

namespace {

class ExternalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.Add(L"extEcho", {VT_BSTR}, VT_BSTR, [](const std::vector<Variant>& a) {
            return Variant::String(L"echo:" + a[0].AsString());
        });
        table.Add(L"extAdd", {VT_I4, VT_I4}, VT_I4, [](const std::vector<Variant>& a) {
            return Variant::Int(a[0].AsInt() + a[1].AsInt());
        });
        table.Add(L"extIsOn", {VT_BOOL}, VT_BOOL, [](const std::vector<Variant>& a) { return Variant::Bool(a[0].AsBool()); });
        table.Add(L"extNothing", {}, VT_EMPTY, [this](const std::vector<Variant>&) {
            ++nothingCalls;
            return Variant();
        });
        // A method that runs script in the page that called it.
        table.Add(L"extReenter", {VT_BSTR}, VT_BSTR, [this](const std::vector<Variant>& a) {
            Variant inner;
            HRESULT hr = page.host.ExecScript(os::kernel::WideToUtf8(a[0].AsString()), &inner);
            return Variant::String(SUCCEEDED(hr) ? inner.ChangeType(VT_BSTR)->AsString() : L"failed");
        });
        // A method that starts a navigation and runs the thread's messages, as a modal popup's loop would.
        table.Add(L"extModal", {}, VT_I4, [this](const std::vector<Variant>&) {
            int before = page.events.completed;
            page.host.Navigate(FixtureUrl("order.html"));
            PumpFor(std::chrono::milliseconds(200));
            return Variant::Int(page.events.completed - before);
        });
        page.host.SetExternal(&table);
        ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    }

    os::ui::DispatchTable table;
    int nothingCalls = 0;
    PageHarness page;
};

TEST_F(ExternalTest, CallsReachTheHostInAnyCaseAndResultsComeBackTyped)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"window.external.extEcho('hi')", "echo:hi"},
        {"external.EXTECHO('x') + external.ExTeChO(12)", "echo:xecho:12"},
        {"external.extAdd(2, '40')", "42"},
        {"typeof external.extAdd(1, 2)", "number"},
        {"external.extIsOn(1) === true && external.extIsOn(0) === false && external.extIsOn('true') === true", "true"},
        {"typeof external.extNothing()", "undefined"},
        {"typeof external.extMissing", "undefined"},
        {"'extEcho' in external", "true"},
        {"try { external.extAdd(1); 'called' } catch (e) { e.name + ':' + (e.message.indexOf('missing') >= 0) }",
         "TypeError:true"},
        {"try { external.extAdd('one', 2); 'called' } catch (e) { e.message.indexOf('argument 1') >= 0 }", "true"},
        {"try { external.extEcho('a', 'b'); 'called' } catch (e) { e.message.indexOf('too many') >= 0 }", "true"},
        {"try { external.extMissing(); 'called' } catch (e) { e.name }", "TypeError"},
        {"external.extReenter('6 * 7')", "42"},
        {"var depth = 0; external.extReenter('depth = 1; external.extEcho(\"inner\")') + depth", "echo:inner1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.Eval(c.code), c.expected) << c.code;
    EXPECT_EQ(nothingCalls, 1);
}

TEST_F(ExternalTest, ANavigationDuringAModalLoopWaitsForTheCallingScript)
{
    // The old page's script is still running while the loop runs, so the new document waits for it.
    EXPECT_EQ(page.Eval("var completedInside = external.extModal(); document.getElementById('list') !== null && completedInside"),
              "0");
    ASSERT_TRUE(PumpUntil([&] { return page.events.completed == 2; }));
    EXPECT_EQ(page.Eval("trail.length"), "6");
}

TEST_F(ExternalTest, AnUncaughtWrongCallIsAScriptErrorNotACrash)
{
    os::ui::Variant result;
    EXPECT_EQ(page.host.ExecScript("external.extAdd()", &result), DISP_E_EXCEPTION);
    ASSERT_FALSE(page.events.errors.empty());
    EXPECT_NE(page.events.errors.back().find("external.extAdd: an argument is missing"), std::string::npos)
        << page.events.errors.back();
    // Endless re-entry ends with an error at a bounded depth.
    EXPECT_EQ(page.Eval("try { external.extReenter('external.extReenter(\"x\")'); } catch (e) { 'caught' }"), "failed");
    std::string loop = "function again() { return external.extReenter('again()'); } again()";
    EXPECT_EQ(page.Eval(loop), "failed");
    EXPECT_EQ(page.Eval("1 + 1"), "2");
}

} // namespace
