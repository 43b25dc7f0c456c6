// Nodes that script removes are freed once nothing refers to them any more, so a window that rewrites its
// page on every event for days keeps a bounded heap; a removed node that script (or the host) still holds
// stays whole and usable.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;
using os::browser::PageHost;

namespace {

class NodeLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir.path() / "page.html")
            << "<html><head><style>body { margin: 0 } #box div { height: 20px }</style></head><body>"
               "<div id=box><div id=first onclick=\"clicks.push('click ' + this.textContent + ' ' + this.parentNode)\">first</div></div><div id=log></div><textarea id=t>x</textarea>"
               "<script>var n = 0; var clicks = [];</script></body></html>";
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
    }
    // Runs `code` as `entries` separate entries into script (as events would), then collects the heap's
    // garbage so that what is left is what is really held.
    void Run(const std::string& code, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_EQ(page.host.ExecScript(code, nullptr), S_OK) << code;
        page.Eval("Duktape.gc(); Duktape.gc(); 0");
    }

    testsupport::TempDir dir;
    PageHarness page;
};

TEST_F(NodeLifetimeTest, RewritingThePageOverAndOverKeepsNodesAndHeapBounded)
{
    // Each case runs `first` entries into script, then `more`, and compares what they left.
    struct Case {
        const char* what;
        const char* code;
        int first;
        int more;
    };
    const Case cases[] = {
        {"innerHTML rewrite", "document.getElementById('box').innerHTML = '<div class=a>row ' + (++n) + '</div><div><b>x</b> y</div>';",
         11000, 9000},
        {"rewrite, then wrappers and listeners that refer to their own nodes",
         "var box = document.getElementById('box'); box.innerHTML = '<div id=r' + (++n) + '><i>a</i></div><div>b</div>';"
         "var row = box.firstChild; row.addEventListener('click', function () { clicks.push(row.id); });"
         "row.firstChild.onclick = function () { return row; }; row.firstChild.expando = { owner: row };",
         11000, 9000},
        {"textContent rewrite", "document.getElementById('log').textContent = 'event ' + (++n);", 3000, 3000},
        {"created, appended, removed", "var e = document.createElement('span'); e.innerHTML = '<b>' + (++n) + '</b>';"
                                       "document.body.appendChild(e); document.body.removeChild(e);",
         3000, 3000},
        {"many rewrites in one entry", "for (var k = 0; k < 50; k++) document.getElementById('box').innerHTML = '<p>' + k + '<b>!</b></p>';",
         600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The heap's own tables grow to the most garbage seen between two collections and stay there; the
        // first runs reach that. The next ones leave what those left: nothing piles up.
        Run(c.code, c.first);
        std::size_t nodes = page.host.NodeCount();
        std::size_t heap = page.host.ScriptHeapBytes();
        Run(c.code, c.more);
        EXPECT_LE(page.host.NodeCount(), nodes + 4);
        EXPECT_LT(page.host.NodeCount(), 40u);
        EXPECT_LE(page.host.ScriptHeapBytes(), heap + heap / 20);
    }
    EXPECT_EQ(page.events.errors.size(), 0u);
    // The page still works: the listener of the last rewrite runs.
    ASSERT_EQ(page.host.ExecScript(cases[1].code, nullptr), S_OK);
    EXPECT_EQ(page.Eval("document.getElementById('box').firstChild.click(); clicks.length + ':' + (clicks[0] === 'r' + n)"), "1:true");
}

TEST_F(NodeLifetimeTest, ARemovedNodeScriptStillHoldsStaysWholeAndCanBeInsertedAgain)
{
    page.Eval("var held = document.getElementById('first'); held.innerHTML = '<span>in <b>held</b></span>';"
              "held.firstChild.addEventListener('click', function (e) { clicks.push('span ' + e.target.tagName); });"
              "held.firstChild.lastChild.mark = 'kept';"
              "document.getElementById('box').innerHTML = '';"
              // A tree built aside: only its top is held by a variable; a listener and an expando go on a
              // child whose wrapper script does not keep.
              "var built = document.createElement('div'); built.innerHTML = '<em>a</em><em>b</em>';"
              "built.lastChild.addEventListener('click', function () { clicks.push('built'); }); built.lastChild.note = 'b';"
              "0");
    // Churn: new nodes take the ids of freed ones, and the heap is collected again and again.
    Run("document.getElementById('box').innerHTML = '<div>' + (++n) + '<i>x</i></div>';", 3000);
    EXPECT_EQ(page.Eval("held.textContent + '|' + held.parentNode + '|' + held.firstChild.lastChild.mark"), "in held|null|kept");
    EXPECT_EQ(page.Eval("document.body.appendChild(held); document.body.appendChild(built);"
                        "(held === document.getElementById('first')) + ' ' + (document.body.lastChild === built)"),
              "true true");
    page.Eval("held.querySelector('b').click(); built.lastChild.click(); 0");
    EXPECT_EQ(page.Eval("clicks.join(',') + '|' + built.lastChild.note + '|' + built.textContent"), "span B,click in held [object Object],built|b|ab");
    EXPECT_EQ(page.events.errors.size(), 0u);

    // Once script lets go of them, they are freed.
    std::size_t nodes = page.host.NodeCount();
    page.Eval("held.parentNode.removeChild(held); built.remove(); held = built = null; 0");
    Run("0", 1);
    EXPECT_EQ(page.host.NodeCount(), nodes - 10);
}

TEST_F(NodeLifetimeTest, NodesTheHostWorksOnOutliveTheirRemoval)
{
    // The element pressed is removed by the mouseup listener, which then makes new nodes (taking freed ids)
    // and collects the heap, before the click: the click still goes to the removed element itself (its
    // onclick attribute runs).
    page.Eval("document.addEventListener('mouseup', function () {"
              "  document.getElementById('box').innerHTML = '';"
              "  for (var k = 0; k < 100; k++) document.getElementById('log').innerHTML = '<div>' + k + '</div>';"
              "  Duktape.gc();"
              "}); 0");
    page.host.MouseDown(5, 5, PageHost::MouseButton::Left);
    page.host.MouseUp(5, 5, PageHost::MouseButton::Left);
    EXPECT_EQ(page.Eval("clicks.join()"), "click first null");

    // The focused text area is emptied by script on every key, and then removed: typing goes on harmlessly.
    page.Eval("var t = document.getElementById('t'); t.focus();"
              "t.addEventListener('input', function () { this.removeChild(this.firstChild); Duktape.gc(); });"
              "t = null; 0");
    page.host.KeyDown('A', U'a');
    page.Eval("document.body.removeChild(document.getElementById('t')); Duktape.gc(); 0");
    page.host.KeyDown('B', U'b');
    page.host.KeyUp('B');
    EXPECT_EQ(page.events.errors.size(), 0u) << page.events.errors.front();
}

} // namespace
