// Script: execScript's typed results and failures, events with bubbling and preventDefault, timers on
// the UI thread, the element-tree API, and the limits that keep a page from taking its thread down.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include "os/browser/PageScript.h"
#include "os/kernel/Text.h"

using namespace browsertest;

namespace {

TEST(ScriptTest, ExecScriptReturnsTypedResultsAndFailsOnErrors)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    struct Case {
        const char* code;
        VARTYPE type;
        const char* text;
    };
    // All cases run on one page in order, so globals carry over: "declared * 2" reads the 7 set by
    // the case before it and gives 14.
    const Case cases[] = {
        {"1 + 2", VT_I4, "3"},
        {"'a' + 'b'", VT_BSTR, "ab"},
        {"1 === 1", VT_BOOL, "-1"},
        {"1.5", VT_BSTR, "1.5"},
        {"undefined", VT_EMPTY, ""},
        {"null", VT_EMPTY, ""},
        {"var declared = 7; declared", VT_I4, "7"},
        {"declared * 2", VT_I4, "14"},
        {"[1, 2]", VT_BSTR, "1,2"},
    };
    for (const Case& c : cases) {
        os::ui::Variant result;
        ASSERT_EQ(page.host.ExecScript(c.code, &result), S_OK) << c.code;
        EXPECT_EQ(result.Type(), c.type) << c.code;
        // ChangeType is skipped for VT_EMPTY results; for undefined and null only the type is
        // checked.
        if (result.Type() != VT_EMPTY) {
            EXPECT_EQ(os::kernel::WideToUtf8(result.ChangeType(VT_BSTR)->AsString()), c.text) << c.code;
        }
    }
    // A syntax error, a thrown error and a call to an undefined name each return DISP_E_EXCEPTION
    // and add exactly one entry to the page's error list.
    for (const char* bad : {"this is not script", "throw new Error('thrown on purpose')", "undefinedFunction()"}) {
        std::size_t errors = page.events.errors.size();
        os::ui::Variant result;
        EXPECT_EQ(page.host.ExecScript(bad, &result), DISP_E_EXCEPTION) << bad;
        EXPECT_EQ(page.events.errors.size(), errors + 1) << bad;
    }
    // Index 1 is the thrown Error only while loading logged no errors: entry 0 is the syntax
    // error, entry 1 the throw.
    EXPECT_NE(page.events.errors[1].find("thrown on purpose"), std::string::npos);
    // The page lives on.
    EXPECT_EQ(page.Eval("declared"), "7");

    // A harness that never loaded a page refuses scripts with E_PENDING, even when given a null
    // result pointer.
    PageHarness blank;
    EXPECT_EQ(blank.host.ExecScript("1", nullptr), E_PENDING);
}

TEST(ScriptTest, MouseEventsBubbleAndCanBeStopped)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("events.html")));
    // (60, 60) is inside inner (20+30 .. 20+30+50).
    EXPECT_FALSE(page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Left));
    // MouseDown returns false here because no listener prevented the default. The same call
    // returns true once middle's listener calls preventDefault. The logged order runs: outer's
    // capture listener first, then bubbling from inner up through middle and outer to body.
    EXPECT_EQ(page.Eval("seen.join(' ')"),
              "outer-capture:mousedown:inner inner:mousedown:inner middle:mousedown:inner outer:mousedown:inner "
              "body:mousedown:inner");

    // This listener runs on middle during bubbling, so outer's capture listener and inner's and
    // middle's own listeners still log, while outer and body drop out of the log.
    page.Eval("seen = []; document.getElementById('middle').addEventListener('mousedown', function (e) {"
              " e.stopPropagation(); e.preventDefault(); });");
    EXPECT_TRUE(page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Left));
    EXPECT_EQ(page.Eval("seen.join(' ')"),
              "outer-capture:mousedown:inner inner:mousedown:inner middle:mousedown:inner");

    // mouseup then click on the element that got both, with onclick-style attributes and properties.
    page.Eval("var clicks = []; var m = document.getElementById('middle');"
              "m.setAttribute('onclick', 'clicks.push(\"attr:\" + event.target.id + \":\" + this.id)');"
              "document.getElementById('outer').onclick = function (e) { clicks.push('prop:' + e.currentTarget.id); return false; };");
    // The press is at (60, 60) and the release at (120, 120), yet the click still targets middle,
    // as "attr:middle:middle" shows. outer's property handler returns false, which MouseUp reports
    // as a prevented default.
    page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Left);
    EXPECT_TRUE(page.host.MouseUp(120, 120, os::browser::PageHost::MouseButton::Left)); // returned false: prevented
    EXPECT_EQ(page.Eval("clicks.join(' ')"), "attr:middle:middle prop:outer");

    // Each listener logs keyCode, else button, else 0. So dblclick and mousemove log 0,
    // contextmenu from the right button logs 2, and key events log 0x41, which is 65.
    page.Eval("var other = []; ['dblclick', 'contextmenu', 'mousemove', 'keydown', 'keyup'].forEach(function (t) {"
              " document.addEventListener(t, function (e) { other.push(t + ':' + (e.keyCode || e.button || 0)); }); });");
    page.host.DoubleClick(60, 60);
    // The right press and release produce the single contextmenu entry; no other listener here
    // records them.
    page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Right);
    page.host.MouseUp(60, 60, os::browser::PageHost::MouseButton::Right);
    page.host.MouseMove(61, 61);
    page.host.KeyDown(0x41, U'a');
    page.host.KeyUp(0x41);
    EXPECT_EQ(page.Eval("other.join(' ')"), "dblclick:0 contextmenu:2 mousemove:0 keydown:65 keyup:65");
}

TEST(ScriptTest, DragStartFiresOnImagesAndLinksAndCanBeCancelled)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("events.html")));
    page.Eval("var drags = 0; document.addEventListener('dragstart', function (e) { drags++; e.preventDefault(); });");
    // The test takes a point 2px inside the link's top-left corner from its layout rect and parses
    // it back into ints, so it does not hang on fixture coordinates.
    auto link = page.Eval("var r = document.getElementById('link').getBoundingClientRect(); (r.left + 2) + ',' + (r.top + 2)");
    int x = std::stoi(link.substr(0, link.find(','))), y = std::stoi(link.substr(link.find(',') + 1));
    page.host.MouseDown(x, y, os::browser::PageHost::MouseButton::Left);
    page.host.MouseMove(x + 20, y + 20);
    // The move after the press starts a drag on the link, and the document listener cancels its
    // dragstart; the host reports that through LastDragCancelled.
    EXPECT_TRUE(page.host.LastDragCancelled());
    page.host.MouseUp(x + 20, y + 20, os::browser::PageHost::MouseButton::Left);
    // A drag is no click: the link was not followed.
    PumpFor(std::chrono::milliseconds(30));
    // completed is still 1, the count from Load; the 30ms pump gives a navigation time to show up
    // before the check.
    EXPECT_EQ(page.events.completed, 1);
    // A press on a plain element moved the same way starts no drag.
    page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Left);
    page.host.MouseMove(90, 90);
    // drags stays 1: the plain element raised no dragstart, so the listener ran only for the link.
    EXPECT_FALSE(page.host.LastDragCancelled());
    EXPECT_EQ(page.Eval("drags"), "1");
}

TEST(ScriptTest, TimersFireInOrderOnTheUiThreadAndStopWhenCleared)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    // This queues timeouts of 30, 0, 0, a cleared 10, 5 with extra arguments, and a 1ms string
    // timer. It also starts a 15ms interval that clears itself on its third run.
    page.Eval("var fired = []; setTimeout(function () { fired.push('t30'); }, 30);"
              "setTimeout(function () { fired.push('t0a'); }, 0); setTimeout(function () { fired.push('t0b'); }, 0);"
              "var dropped = setTimeout(function () { fired.push('cleared'); }, 10); clearTimeout(dropped);"
              "setTimeout(function (a, b) { fired.push('args:' + a + b); }, 5, 'x', 'y');"
              "var n = 0; var iv = setInterval(function () { fired.push('iv' + (++n)); if (n === 3) clearInterval(iv); }, 15);"
              "setTimeout('fired.push(\"text\")', 1);");
    // Nothing fires before the thread runs its messages.
    EXPECT_EQ(page.Eval("fired.length"), "0");
    // The test waits for the longest timeout and three interval ticks. It then pumps 100ms more,
    // so a fourth tick would appear if clearInterval had not stopped it.
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("fired.indexOf('t30') >= 0 && n >= 3") == "true"; }));
    PumpFor(std::chrono::milliseconds(100));
    std::string fired = page.Eval("fired.join(' ')");
    // The two zero-delay timers come first and in the order they were set.
    EXPECT_EQ(fired.find("t0a t0b"), 0u) << fired;
    EXPECT_EQ(fired.find("cleared"), std::string::npos) << fired;
    EXPECT_NE(fired.find("args:xy"), std::string::npos) << fired;
    EXPECT_NE(fired.find("text"), std::string::npos) << fired;
    EXPECT_NE(fired.find("iv1"), std::string::npos);
    EXPECT_LT(fired.find("iv2"), fired.find("iv3")) << fired;
    EXPECT_EQ(fired.find("iv4"), std::string::npos) << fired;
    // Delay order holds across timers: the 5ms one fires before the 30ms one.
    EXPECT_LT(fired.find("args:xy"), fired.find("t30")) << fired;
    // A navigation drops the old page's timers.
    page.Eval("setTimeout(function () { console.log('old page timer'); }, 20)");
    // Load navigates the same harness; the 20ms timer set just before it must not log afterwards.
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    PumpFor(std::chrono::milliseconds(80));
    EXPECT_EQ(std::count(page.events.console.begin(), page.events.console.end(), "old page timer"), 0);
}

TEST(ScriptTest, ElementTreeApi)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    struct Case {
        const char* code;
        const char* expected;
    };
    // The cases build on each other's variables (l, e, n, t, s). For example, textContent set to
    // 'plain <b>' is the text that the deep clone reports later as "1plain <b>false".
    const Case cases[] = {
        {"document.title", "DOM page"},
        {"document.body.tagName + document.documentElement.tagName + document.head.nodeName", "BODYHTMLHEAD"},
        {"document.getElementsByClassName('item').length", "3"},
        {"document.getElementsByClassName('item last')[0].textContent", "three"},
        {"document.getElementsByTagName('P')[1].innerHTML", "two <b>bold</b>"},
        {"document.querySelector('#list > .item.first').textContent", "one"},
        {"document.querySelectorAll('div .item').length", "3"},
        {"document.querySelector('[data-k=v]').className", "item last"},
        {"var l = document.getElementById('list'); l.children.length + ':' + (l.childNodes.length > 3)", "3:true"},
        {"l.firstElementChild.nextElementSibling.nextElementSibling.tagName", "SPAN"},
        {"l.children[0].parentNode === l && l.children[0].parentElement.id", "list"},
        {"l.classList.contains('main') + ',' + l.classList.length", "true,2"},
        {"l.classList.add('extra'); l.classList.remove('items'); l.classList.toggle('main'); l.className", "extra"},
        {"var e = document.createElement('EM'); e.appendChild(document.createTextNode('new')); "
         "l.insertBefore(e, l.firstChild); l.firstChild.tagName + l.textContent.indexOf('new')", "EM0"},
        {"l.removeChild(e) === e && e.parentNode === null", "true"},
        {"try { e.appendChild(e); 'no' } catch (x) { 'threw' }", "threw"},
        {"try { l.removeChild(document.body); 'no' } catch (x) { 'threw' }", "threw"},
        {"try { document.querySelector('p:hover'); 'no' } catch (x) { x.name }", "SyntaxError"},
        {"l.innerHTML = '<i id=n1>a</i><i>b</i>'; l.children.length + document.getElementById('n1').textContent", "2a"},
        {"l.textContent = 'plain <b>'; l.innerHTML", "plain &lt;b&gt;"},
        {"var n = document.getElementById('name'); n.value + ',' + n.type", "initial,text"},
        // The live value and checkedness are the control's own; the attributes stay the defaults.
        {"n.value = 'changed'; n.getAttribute('value') + ',' + n.value", "initial,changed"},
        {"var t = document.getElementById('tick'); t.checked = true; t.hasAttribute('checked') + ',' + t.checked", "false,true"},
        {"document.getElementById('notes').value", "old"},
        {"var s = document.getElementById('target').style; s.color + '|' + s.marginLeft", "red|4px"},
        {"s.backgroundColor = 'blue'; s.color = ''; document.getElementById('target').getAttribute('style')",
         "margin-left: 4px; background-color: blue;"},
        {"document.getElementById('target').removeAttribute('style'); document.getElementById('target').style.cssText", ""},
        {"document.getElementById('nothing')", ""},
        {"var c = document.getElementById('list').cloneNode(true); c.id = 'copy'; document.body.appendChild(c); "
         "document.querySelectorAll('#copy').length + c.textContent + (c === document.getElementById('list'))", "1plain <b>false"},
        {"JSON.stringify({a: [1, 'x']})", "{\"a\":[1,\"x\"]}"},
        {"typeof XMLHttpRequest + typeof setTimeout + typeof console.log", "functionfunctionfunction"},
        {"document.activeElement === document.body", "true"},
        {"n.focus(); document.activeElement.id", "name"},
        {"n.blur(); document.activeElement.tagName", "BODY"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.Eval(c.code), c.expected) << c.code;
    // console.log joins its arguments with spaces and writes objects as JSON. The entries are
    // checked from the end, so anything logged earlier does not matter.
    page.Eval("console.log('one', 2, {k: true}); console.error('bad thing')");
    ASSERT_GE(page.events.console.size(), 2u);
    EXPECT_EQ(page.events.console[page.events.console.size() - 2], "one 2 {\"k\":true}");
    EXPECT_EQ(page.events.console.back(), "bad thing");
    page.Eval("alert('hello')");
    // alerts holds exactly this one message, so nothing earlier on the page raised an alert.
    EXPECT_EQ(page.events.alerts, std::vector<std::string>{"hello"});
}

TEST(ScriptTest, ChangedTreesAreLaidOutAgainBeforeHitTestsAndRects)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var box = document.createElement('div'); box.id = 'late';"
              "box.style.cssText = 'position: absolute; left: 50px; top: 60px; width: 30px; height: 20px';"
              "document.body.appendChild(box);");
    // The rect is read right after appending, with no pumping, so layout has to happen on demand.
    EXPECT_EQ(page.Eval("var r = document.getElementById('late').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join()"),
              "50,60,30,20");
    EXPECT_EQ(page.Eval("document.elementFromPoint(55, 65).id"), "late");
    // After the box moves 150px right, hit tests see the new layout: (205, 65) hits it and (55,
    // 65) no longer does.
    page.Eval("box.style.left = '200px'");
    EXPECT_EQ(page.Eval("document.elementFromPoint(205, 65).id"), "late");
    EXPECT_NE(page.Eval("document.elementFromPoint(55, 65).id"), "late");
}

TEST(ScriptTest, LimitsEndRunawayScriptsWithAnErrorAndThePageGoesOn)
{
    PageHarness page;
    // The limit is set before Load, so the fixture's endless loop is cut after 300ms and the
    // page's next script still runs.
    page.host.SetScriptTimeLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(page.Load(FixtureUrl("loop.html")));
    // The endless loop of the page was interrupted; the next script ran.
    EXPECT_EQ(page.events.console, (std::vector<std::string>{"before the loop", "after the loop"}));
    ASSERT_EQ(page.events.errors.size(), 1u);
    EXPECT_NE(page.events.errors[0].find("RangeError"), std::string::npos) << page.events.errors[0];

    struct Case {
        const char* code;
        const char* error;
        int timeLimitMs; // the heap cap must be met before the time limit, even on a busy machine
    };
    // The second case ends with RangeError, so the script still stops despite the first loop
    // sitting inside a try with a catch. Unbounded recursion gives RangeError, the 1 MiB buffers
    // hit the heap cap, and a 100,000-deep JSON nesting fails with an Error.
    const Case cases[] = {
        {"for (;;) {}", "RangeError", 300},
        {"try { for (;;) {} } catch (e) {} for (;;) {}", "RangeError", 300},
        {"function down(n) { return down(n + 1) + 1; } down(0)", "RangeError", 300},
        {"var keep = []; for (;;) keep.push(new Uint8Array(1 << 20));", "alloc failed", 60000},
        {"JSON.parse(new Array(100000).join('[') )", "Error", 300},
    };
    // The cap is 64 << 20 = 67,108,864 bytes, which the allocation case reaches after about 64
    // pushes of 1 << 20 bytes each.
    page.host.SetScriptHeapLimit(64u << 20);
    for (const Case& c : cases) {
        // Each case sets its own limit; the allocation case gets 60 seconds so the heap cap, not
        // the clock, ends it.
        page.host.SetScriptTimeLimit(std::chrono::milliseconds(c.timeLimitMs));
        std::size_t errors = page.events.errors.size();
        os::ui::Variant result;
        EXPECT_EQ(page.host.ExecScript(c.code, &result), DISP_E_EXCEPTION) << c.code;
        ASSERT_EQ(page.events.errors.size(), errors + 1) << c.code;
        EXPECT_NE(page.events.errors.back().find(c.error), std::string::npos) << page.events.errors.back();
        // The heap is usable again once the failing script's garbage is gone.
        EXPECT_EQ(page.Eval("keep = null; 'alive'"), "alive") << c.code;
    }
    // After every failing case, heap use is back within the 64 MiB cap.
    EXPECT_LE(page.host.ScriptHeapBytes(), 64u << 20);
    page.host.SetScriptTimeLimit(std::chrono::milliseconds(300));
    // A timer callback that never ends is interrupted too, and the thread keeps serving the page.
    page.Eval("setTimeout(function () { for (;;) {} }, 1); setTimeout(function () { console.log('next timer'); }, 5);");
    // The first timer's endless loop is interrupted after 300ms, and the 5ms timer still logs
    // afterwards on the same thread.
    ASSERT_TRUE(PumpUntil([&] { return !page.events.console.empty() && page.events.console.back() == "next timer"; }));
}

} // namespace
