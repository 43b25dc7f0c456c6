// Building the tree from script: document fragments, markup put beside or inside an element
// (insertAdjacentHTML and its element and text forms), append/prepend, and data attributes through dataset.
#include "PageHarness.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace {

TEST(DomMarkupTest, FragmentsHoldNodesUntilInsertedAndThenHandThemOver)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    ExpectEvals(page, {
        {"var f = document.createDocumentFragment(); f.nodeType + ' ' + f.nodeName + ' ' + f.parentNode + ' ' + f.childNodes.length",
         "11 #document-fragment null 0"},
        {"var a = document.createElement('b'); a.id = 'fa'; a.textContent = 'A'; f.appendChild(a);"
         "f.appendChild(document.createTextNode('-')); f.append('text', document.createElement('i')); f.prepend('start ');"
         "f.childNodes.length + ' ' + f.textContent + ' ' + (f.querySelector('#fa') === a) + ' ' + (f.getElementById('fa') === a)",
         "5 start A-text true true"},
        // Inserting moves the children, in order, and empties the fragment; the nodes keep their script objects.
        {"var list = document.getElementById('list'); list.insertBefore(f, list.firstElementChild);"
         "f.childNodes.length + ' ' + (a.parentNode === list) + ' ' + a.previousSibling.nodeValue + ' ' + (document.getElementById('fa') === a)",
         "0 true start  true"},
        {"var copy = document.createDocumentFragment(); copy.appendChild(document.createElement('u')).textContent = 'u';"
         "var twin = copy.cloneNode(true); document.body.appendChild(copy); twin.nodeType + ' ' + twin.firstChild.tagName + ' ' +"
         " document.body.lastChild.tagName",
         "11 U U"},
        {"var empty = document.createDocumentFragment(); document.body.appendChild(empty) === empty", "true"},
        // A fragment is never a child, and cannot take in an ancestor of its own.
        {"var g = document.createDocumentFragment(); var inner = g.appendChild(document.createElement('div'));"
         "try { inner.appendChild(g); 'inserted' } catch (e) { e.message.split(':')[0] }",
         "HierarchyRequestError"},
        {"g.textContent = 'replaced'; g.childNodes.length + g.firstChild.nodeValue", "1replaced"},
    });
    // Rows built in a fragment are laid out as rows of the table they go into (their cells stack).
    page.Eval("document.body.insertAdjacentHTML('beforeend', '<table><tbody id=rows></tbody></table>');"
              "var rows = document.createDocumentFragment();"
              "for (var i = 0; i < 3; i++) { var tr = document.createElement('tr'); tr.insertAdjacentHTML('beforeend', '<td>row ' + i + '</td>'); rows.appendChild(tr); }"
              "document.getElementById('rows').appendChild(rows);");
    EXPECT_EQ(page.Eval("var t = document.querySelectorAll('#rows td'); t.length + ' ' + (t[1].offsetTop > t[0].offsetTop) + ' ' +"
                        " (t[2].offsetTop > t[1].offsetTop) + ' ' + (t[0].offsetLeft === t[2].offsetLeft)"),
              "3 true true true");
}

TEST(DomMarkupTest, InsertAdjacentPutsMarkupAndNodesWhereItSays)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var t = document.getElementById('target'); t.innerHTML = '<i>in</i>';");
    ExpectEvals(page, {
        {"t.insertAdjacentHTML('beforebegin', '<p id=bb>1</p>'); t.insertAdjacentHTML('AfterBegin', '<b>2</b>');"
         "t.insertAdjacentHTML('beforeend', '<s>3</s> tail'); t.insertAdjacentHTML('afterend', '<p id=ae>4</p>');"
         "t.previousElementSibling.id + ' ' + t.innerHTML + ' ' + t.nextElementSibling.id",
         "bb <b>2</b><i>in</i><s>3</s> tail ae"},
        // Markup is read in the context of the element that receives it.
        {"document.body.insertAdjacentHTML('beforeend', '<table><tbody id=tb><tr id=r1><td>1</td></tr></tbody></table>');"
         "var tb = document.getElementById('tb'); tb.insertAdjacentHTML('beforeend', '<tr><td>2</td></tr>');"
         "document.getElementById('r1').insertAdjacentHTML('afterend', '<tr id=r15><td>1.5</td></tr>');"
         "Array.from(tb.children).map(function (r) { return r.tagName + ':' + r.textContent; }).join()",
         "TR:1,TR:1.5,TR:2"},
        // Scripts that come in this way do not run.
        {"window.ran = false; t.insertAdjacentHTML('beforeend', '<script>window.ran = true;</script>'); window.ran", "false"},
        {"var s = document.createElement('span'); t.insertAdjacentElement('afterbegin', s) === s && t.firstChild === s", "true"},
        {"t.insertAdjacentText('beforeend', '<not markup>'); t.lastChild.nodeValue", "<not markup>"},
        {"document.createElement('div').insertAdjacentElement('beforebegin', document.createElement('p'))", ""},
        {"try { t.insertAdjacentHTML('middle', 'x'); 'inserted' } catch (e) { e.name }", "SyntaxError"},
        {"try { document.documentElement.insertAdjacentHTML('afterend', '<p>x</p>'); 'inserted' } catch (e) { e.message.split(':')[0] }",
         "NoModificationAllowedError"},
        {"try { t.insertAdjacentElement('beforeend', 'text'); 'inserted' } catch (e) { e.name }", "TypeError"},
    });
    // Markup nested far deeper than a tree may go is cut at the depth bound, not refused or crashed on.
    EXPECT_EQ(page.Eval("var deep = document.createElement('div'); deep.insertAdjacentHTML('afterbegin', '<div>'.repeat(5000) + 'bottom');"
                        "var depth = 0; for (var n = deep; n.firstElementChild; n = n.firstElementChild) depth++;"
                        "(depth > 100 && depth < 600) + ' ' + deep.textContent"),
              "true bottom");
}

TEST(DomMarkupTest, DatasetMapsDataAttributesBothWays)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var el = document.querySelector('.last');"); // <span class="item last" data-k="v">
    ExpectEvals(page, {
        {"el.dataset.k + ' ' + ('k' in el.dataset) + ' ' + el.dataset.missing + ' ' + ('missing' in el.dataset)",
         "v true undefined false"},
        {"el.dataset.fooBar = 1; el.dataset.x = 'y'; el.getAttribute('data-foo-bar') + el.getAttribute('data-x')", "1y"},
        {"el.setAttribute('data-long-name-here', 'l'); el.dataset.longNameHere", "l"},
        {"Object.keys(el.dataset).join()", "k,fooBar,x,longNameHere"},
        {"var keys = []; for (var key in el.dataset) keys.push(key); keys.join()", "k,fooBar,x,longNameHere"},
        {"delete el.dataset.x; el.hasAttribute('data-x') + ' ' + Object.keys(el.dataset).length", "false 3"},
        {"try { el.dataset['not-camel'] = 1; 'set' } catch (e) { e.name }", "SyntaxError"},
        {"el.dataset === el.dataset", "true"},
        {"document.createElement('div').dataset.anything", ""},
    });
}

} // namespace
