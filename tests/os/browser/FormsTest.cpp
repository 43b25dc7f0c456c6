// Form controls of a settings page: what script reads and sets (live values apart from attributes, radio
// groups, selections, forms and labels), what clicks, keys and the drop-down list do and the events they
// fire in order, and what the painted page shows at chosen points.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

using namespace browsertest;
using os::browser::PageHost;

namespace {

constexpr std::uint32_t kFill = 0xFF808080;

// Virtual-key codes.
constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;

bool Near(std::uint32_t pixel, std::uint32_t expected, int tolerance = 24)
{
    return browsertest::Near(pixel, Channels(expected), tolerance);
}

int Darkness(std::uint32_t pixel)
{
    Rgb c = Channels(pixel);
    return 255 - std::min({c.r, c.g, c.b});
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.Load(FixtureUrl("forms.html")));
        // Script in the tests names the controls by their ids.
        page.Eval("['name', 'pass', 'empty', 'agree', 'agreeLabel', 'news', 'newsLabel', 'sizeS', 'sizeM', 'sizeL',"
                  " 'otherSize', 'color', 'notes', 'save', 'undo', 'off', 'offBox', 'pretty', 'settings', 'other'].forEach(function (id) {"
                  " window[id] = document.getElementById(id); }); 0");
        ASSERT_TRUE(page.events.errors.empty()) << page.events.errors.front();
    }

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        int CenterX() const { return x + width / 2; }
        int CenterY() const { return y + height / 2; }
        int Right() const { return x + width; }
        int Bottom() const { return y + height; }
    };
    Rect RectOf(const std::string& id)
    {
        std::string text = page.Eval("var r = document.getElementById('" + id +
                                     "').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join(' ')");
        Rect rect;
        std::sscanf(text.c_str(), "%d %d %d %d", &rect.x, &rect.y, &rect.width, &rect.height);
        return rect;
    }
    void Click(int x, int y)
    {
        page.host.MouseDown(x, y, PageHost::MouseButton::Left);
        page.host.MouseUp(x, y, PageHost::MouseButton::Left);
    }
    void ClickOn(const std::string& id)
    {
        Rect rect = RectOf(id);
        Click(rect.CenterX(), rect.CenterY());
    }
    void Key(int keyCode, char32_t character = 0)
    {
        page.host.KeyDown(keyCode, character);
        page.host.KeyUp(keyCode);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(std::isalpha(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c)) : c, static_cast<char32_t>(c));
    }
    std::string Log() { return page.Eval("take()"); }
    // Dark pixels (text) in a rectangle.
    int Ink(const std::vector<std::uint32_t>& pixels, const Rect& rect, int threshold = 160)
    {
        int ink = 0;
        for (int y = rect.y; y < rect.Bottom(); ++y)
            for (int x = rect.x; x < rect.Right(); ++x)
                ink += Darkness(page.Pixel(pixels, x, y)) >= threshold;
        return ink;
    }

    PageHarness page{500, 400};
};

TEST_F(FormsTest, ScriptSeesLiveValuesApartFromTheirAttributes)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    // Each step builds on the ones before it.
    const Case cases[] = {
        {"var f = document.getElementById('settings'); [name.value, name.type, pass.value, notes.value].join()", "Ann,text,pw,Hello"},
        {"name.value = 'Bob'; name.getAttribute('value') + ',' + name.value", "Ann,Bob"},
        // Once changed, the value no longer follows its attribute, which stays the default.
        {"name.setAttribute('value', 'Cy'); name.value + ',' + name.defaultValue", "Bob,Cy"},
        {"empty.value = 'a\\nb'; empty.value", "ab"},
        {"notes.value = 'New'; notes.textContent + ',' + notes.value + ',' + notes.defaultValue", "Hello,New,Hello"},
        {"[agree.checked, news.checked, agree.value].join()", "false,true,on"},
        {"agree.checked = true; agree.hasAttribute('checked') + ',' + agree.checked", "false,true"},
        {"news.defaultChecked = false; news.checked", "false"}, // not changed yet: follows the attribute
        // A radio group is the radios of one name in one form.
        {"[sizeS.checked, sizeM.checked, sizeL.checked, otherSize.checked].join()", "false,true,false,true"},
        {"sizeL.checked = true; [sizeS.checked, sizeM.checked, sizeL.checked, otherSize.checked].join()", "false,false,true,true"},
        // Selectors see the states too.
        {"document.querySelector('#settings input[name=size]:checked').id + ',' + other.querySelector(':checked').id", "sizeL,otherSize"},
        {"document.querySelectorAll('button:disabled, input:disabled').length + ',' + name.matches(':enabled')", "2,true"},
        {"color.querySelector(':checked').value + ',' + document.querySelectorAll(':focus').length", "g,0"},
        {"pass.focus(); document.querySelector(':focus').id + pass.matches('input:focus')", "passtrue"},
        {"[color.selectedIndex, color.value, color.options.length, color.options[1].selected, color.length].join()", "1,g,4,true,4"},
        {"color.options[2].selected = true; color.value + color.selectedIndex", "b2"},
        {"color.value = 'r'; color.selectedIndex + ',' + color.options[0].selected", "0,true"},
        {"color.value = 'nothing'; color.selectedIndex + '|' + color.value", "-1|"},
        {"color.selectedIndex = 3; color.value + ',' + color.options[3].text", "x,Crossed"},
        {"var o = new Option('Purple', 'p'); color.add(o); color.options.length + ',' + o.index + ',' + o.form.id", "5,4,settings"},
        {"color.remove(4); color.options.length + ',' + (o.parentNode === null)", "4,true"},
        {"[f.elements.length, f.elements.name.id, f.elements[0].id, name.form.id, otherSize.form.id].join()", "15,name,name,settings,other"},
        {"[news.labels.length, news.labels[0].id, agree.labels[0].id, newsLabel.control.id, agreeLabel.form.id].join()",
         "1,newsLabel,agreeLabel,news,settings"},
        {"document.forms.length + ',' + document.forms.settings.id", "2,settings"},
        {"name.selectionStart = 1; name.selectionStart + ',' + name.selectionEnd", "1,1"},
        {"take(); f.reset(); [name.value, agree.checked, news.checked, sizeM.checked, sizeL.checked, color.value, notes.value].join()",
         "Cy,false,false,true,false,g,Hello"},
        {"take()", "reset:settings"},
        // A reset listener may keep the values.
        {"name.value = 'kept'; f.onreset = function () { return false; }; f.reset(); name.value", "kept"},
        // submit() navigates nowhere and fires nothing; requestSubmit() fires submit.
        {"take(); f.submit(); f.requestSubmit(); take()", "submit:settings"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.Eval(c.code), c.expected) << c.code;
    EXPECT_TRUE(page.events.errors.empty()) << page.events.errors.front();
}

TEST_F(FormsTest, CheckBoxesTickBeforeClickListenersAndCancellingUndoesIt)
{
    page.Eval("agree.addEventListener('click', function (e) { log.push('seen:' + agree.checked); if (window.cancel) e.preventDefault(); }); 0");
    Rect box = RectOf("agree");
    Click(box.CenterX(), box.CenterY());
    EXPECT_EQ(page.Eval("agree.checked"), "true");
    EXPECT_EQ(Log(), "focus:agree,click:agree,seen:true,input:agree,change:agree");

    page.Eval("cancel = true");
    Click(box.CenterX(), box.CenterY());
    EXPECT_EQ(page.Eval("agree.checked"), "true");
    EXPECT_EQ(Log(), "click:agree,seen:false");
    page.Eval("cancel = false");

    // The label's text around the box, and a label pointing at a box by id, click the box.
    Rect label = RectOf("agreeLabel");
    Click(label.Right() - 4, label.CenterY());
    EXPECT_EQ(page.Eval("agree.checked"), "false");
    EXPECT_EQ(Log(), "blur:agree,click:agreeLabel,focus:agree,click:agree,seen:false,input:agree,change:agree");
    ClickOn("newsLabel");
    EXPECT_EQ(page.Eval("news.checked"), "false");
    EXPECT_EQ(Log(), "blur:agree,click:newsLabel,focus:news,click:news,input:news,change:news");
    // element.click() does the same.
    EXPECT_EQ(page.Eval("news.click(); news.checked + take()"), "trueclick:news,input:news,change:news");

    // A disabled box takes no click at all.
    ClickOn("offBox");
    EXPECT_EQ(page.Eval("offBox.click(); offBox.checked"), "false");
    EXPECT_EQ(Log(), "blur:news");
}

TEST_F(FormsTest, RadioButtonsCheckOneOfTheirGroup)
{
    ClickOn("sizeS");
    EXPECT_EQ(page.Eval("[sizeS.checked, sizeM.checked, sizeL.checked, otherSize.checked].join()"), "true,false,false,true");
    EXPECT_EQ(Log(), "focus:sizeS,click:sizeS,input:sizeS,change:sizeS");
    // Clicking the checked one again changes nothing; cancelling a click puts the group back.
    ClickOn("sizeS");
    EXPECT_EQ(Log(), "click:sizeS");
    page.Eval("sizeL.onclick = function () { return false; }; 0");
    ClickOn("sizeL");
    EXPECT_EQ(page.Eval("[sizeS.checked, sizeL.checked].join()"), "true,false");
    EXPECT_EQ(Log(), "blur:sizeS,focus:sizeL,click:sizeL");
}

TEST_F(FormsTest, TypingEditsTheFocusedFieldWithinItsLimits)
{
    Rect name = RectOf("name");
    Click(name.CenterX(), name.CenterY());
    EXPECT_EQ(page.Eval("document.activeElement.id"), "name");
    Log();
    Key(kEnd);
    Type("ie");
    EXPECT_EQ(page.Eval("name.value + ',' + name.getAttribute('value')"), "Annie,Ann");
    EXPECT_EQ(Log(), "keydown:name,keydown:name,keypress:name,input:name,keydown:name,keypress:name,input:name");
    struct Step {
        int key;
        char32_t character;
        const char* value;
    };
    const Step steps[] = {
        {kBack, 0, "Anni"},
        {kHome, 0, "Anni"},
        {kDelete, 0, "nni"},
        {kRight, 0, "nni"},
        {'X', U'x', "nxni"},
        {kLeft, 0, "nxni"},
        {kBack, 0, "xni"},
        {kEnd, 0, "xni"},
        {kDelete, 0, "xni"}, // nothing after the caret
    };
    for (const Step& step : steps) {
        Key(step.key, step.character);
        EXPECT_EQ(page.Eval("name.value"), step.value) << step.key;
    }
    // maxlength stops typing; a keypress listener may keep a character out; read-only fields take none.
    Type("abcdefghijkl");
    EXPECT_EQ(page.Eval("name.value"), "xniabcdefg");
    page.Eval("name.value = ''; name.onkeypress = function (e) { return e.charCode !== 113; }; 0");
    Type("aqb");
    EXPECT_EQ(page.Eval("name.value"), "ab");
    page.Eval("name.readOnly = true; 0");
    Type("c");
    EXPECT_EQ(page.Eval("name.value"), "ab");
    page.Eval("name.readOnly = false; take(); 0");

    // Leaving the field after changing it fires change, once.
    Click(490, 390);
    EXPECT_EQ(Log(), "change:name,blur:name,click:HTML");
    Click(name.CenterX(), name.CenterY());
    Click(490, 390);
    EXPECT_EQ(Log(), "focus:name,click:name,blur:name,click:HTML");

    // A password field takes typing like any other; a text area takes Enter as a new line.
    ClickOn("pass");
    Key(kEnd);
    Type("12");
    EXPECT_EQ(page.Eval("pass.value"), "pw12");
    ClickOn("notes");
    page.Eval("notes.selectionStart = 5; 0");
    Type("a");
    Key(kEnter, U'\r');
    Type("b");
    EXPECT_EQ(page.Eval("JSON.stringify(notes.value)"), "\"Helloa\\nb\"");
    // Up keeps the caret's place along the line above (the font is monospaced).
    Key(kUp);
    Type("c");
    EXPECT_EQ(page.Eval("JSON.stringify(notes.value)"), "\"Hcelloa\\nb\"");
    EXPECT_TRUE(page.events.errors.empty()) << page.events.errors.front();
}

TEST_F(FormsTest, EnterAndButtonsSubmitAndResetWithoutNavigating)
{
    std::size_t navigations = page.events.navigation.size();
    ClickOn("name");
    Key(kEnd);
    Type("x");
    Log();
    // Enter reports the change and presses the form's submit button.
    Key(kEnter, U'\r');
    EXPECT_EQ(Log(), "keydown:name,keypress:name,change:name,click:save,submit:settings");
    ClickOn("save");
    EXPECT_EQ(Log(), "blur:name,focus:save,click:save,submit:settings");
    page.Eval("settings.addEventListener('submit', function (e) { e.preventDefault(); log.push('stopped'); }); 0");
    ClickOn("save");
    EXPECT_EQ(Log(), "click:save,submit:settings,stopped");
    EXPECT_EQ(page.events.navigation.size(), navigations);
    EXPECT_EQ(page.host.Url(), FixtureUrl("forms.html"));

    // The reset button puts every control back.
    page.Eval("name.value = 'changed'; agree.checked = true; color.selectedIndex = 0; notes.value = '?'; 0");
    ClickOn("undo");
    EXPECT_EQ(page.Eval("[name.value, agree.checked, color.value, notes.value].join()"), "Ann,false,g,Hello");
    EXPECT_EQ(Log(), "blur:save,focus:undo,click:undo,reset:settings");
    // A disabled button fires nothing.
    ClickOn("off");
    EXPECT_EQ(Log(), "blur:undo");
}

TEST_F(FormsTest, SelectListOpensOverThePageAndChoosesByMouseAndKeys)
{
    Rect select = RectOf("color");
    Rect under = RectOf("under");
    int probeX = select.x + 10;
    int probeY = select.Bottom() + 8;
    auto pixels = page.Paint(kFill);
    ASSERT_EQ(page.Pixel(pixels, probeX, probeY), 0xFFFF0000u);
    Click(select.CenterX(), select.CenterY());
    EXPECT_EQ(Log(), "focus:color,click:color");
    pixels = page.Paint(kFill);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page.WritePng(pixels, out);
    // The list lies over the red box below the select; the selected option (Green, the second row) is
    // highlighted.
    EXPECT_NE(page.Pixel(pixels, probeX, probeY), 0xFFFF0000u);
    int highlightTop = -1;
    int highlightBottom = -1;
    for (int y = select.Bottom(); y < under.Bottom(); ++y) {
        if (Near(page.Pixel(pixels, select.x + 3, y), 0xFF1967D2, 8)) {
            highlightTop = highlightTop < 0 ? y : highlightTop;
            highlightBottom = y;
        }
    }
    ASSERT_GT(highlightTop, select.Bottom());
    int row = highlightBottom - highlightTop + 1;
    EXPECT_NEAR(highlightTop - select.Bottom() - 1, row, 1);
    // Clicking the third row chooses Blue and closes the list.
    Click(select.x + 10, highlightBottom + row / 2);
    EXPECT_EQ(page.Eval("color.value"), "b");
    EXPECT_EQ(Log(), "input:color,change:color");
    pixels = page.Paint(kFill);
    EXPECT_EQ(page.Pixel(pixels, probeX, probeY), 0xFFFF0000u);

    // Keys in the open list: Up moves the highlight, Enter chooses; Escape closes without choosing.
    Click(select.CenterX(), select.CenterY());
    Key(kUp);
    Key(kEnter, U'\r');
    EXPECT_EQ(page.Eval("color.value"), "g");
    EXPECT_EQ(Log(), "click:color,input:color,change:color");
    Click(select.CenterX(), select.CenterY());
    Key(kDown);
    Key(kEscape);
    EXPECT_EQ(page.Eval("color.value"), "g");
    pixels = page.Paint(kFill);
    EXPECT_EQ(page.Pixel(pixels, probeX, probeY), 0xFFFF0000u);
    // Up and Down on the closed select change it at once; the disabled option is passed over.
    Log();
    Key(kDown);
    Key(kDown);
    EXPECT_EQ(page.Eval("color.value"), "b");
    EXPECT_EQ(Log(), "keydown:color,input:color,change:color,keydown:color");
    // A press outside the open list closes it and goes no further.
    Click(select.CenterX(), select.CenterY());
    Click(450, 350);
    EXPECT_EQ(Log(), "click:color");
    pixels = page.Paint(kFill);
    EXPECT_EQ(page.Pixel(pixels, probeX, probeY), 0xFFFF0000u);
}

TEST_F(FormsTest, ListOfManyOptionsScrollsAndOpensAboveWhenBelowIsFull)
{
    page.Eval("var html = []; for (var i = 0; i < 2000; i++) html.push('<option>Item ' + i + '</option>');"
              "color.innerHTML = html.join(''); color.parentNode.style.top = '360px'; 0");
    Rect select = RectOf("color");
    ASSERT_GE(select.y, 355);
    auto pixels = page.Paint(kFill);
    ASSERT_EQ(page.Pixel(pixels, select.x + 2, select.y - 50), kFill);
    Click(select.CenterX(), select.CenterY());
    pixels = page.Paint(kFill);
    // No room below: the list lies above the select.
    std::uint32_t above = page.Pixel(pixels, select.x + 2, select.y - 50);
    EXPECT_TRUE(Near(above, 0xFFFFFFFF, 4) || Near(above, 0xFF1967D2, 8)) << std::hex << above;
    EXPECT_EQ(page.Pixel(pixels, select.x + 2, select.Bottom() + 5), kFill);
    // End goes to the last option; Enter chooses it.
    Key(kEnd);
    Key(kEnter, U'\r');
    EXPECT_EQ(page.Eval("color.selectedIndex + ',' + color.value"), "1999,Item 1999");
    // Typing a character in the open list moves to the next label starting with it.
    page.Eval("color.options[5].text = 'Zebra'; 0");
    Click(select.CenterX(), select.CenterY());
    Key(kHome);
    Key('Z', U'z');
    Key(kEnter, U'\r');
    EXPECT_EQ(page.Eval("color.value"), "Zebra");
}

TEST_F(FormsTest, PaintShowsTheStateOfEachControl)
{
    auto pixels = page.Paint(kFill);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page.WritePng(pixels, out);
    // A checked box is filled with the accent colour, an unchecked one is white inside a grey frame.
    Rect news = RectOf("news");
    Rect agree = RectOf("agree");
    EXPECT_TRUE(Near(page.Pixel(pixels, news.x + 2, news.y + 2), 0xFF0075FF)) << std::hex << page.Pixel(pixels, news.x + 2, news.y + 2);
    EXPECT_TRUE(Near(page.Pixel(pixels, agree.x + 3, agree.y + 3), 0xFFFFFFFF));
    EXPECT_TRUE(Near(page.Pixel(pixels, agree.x, agree.CenterY()), 0xFF767676, 40));
    // The checked radio button has an accent dot, the others none.
    Rect sizeM = RectOf("sizeM");
    Rect sizeS = RectOf("sizeS");
    EXPECT_TRUE(Near(page.Pixel(pixels, sizeM.CenterX(), sizeM.CenterY()), 0xFF0075FF));
    EXPECT_TRUE(Near(page.Pixel(pixels, sizeS.CenterX(), sizeS.CenterY()), 0xFFFFFFFF));
    // Values show in the text colour; an empty field shows its placeholder in grey, never black.
    Rect name = RectOf("name");
    Rect empty = RectOf("empty");
    Rect pass = RectOf("pass");
    Rect inner{empty.x + 2, empty.y + 2, empty.width - 4, empty.height - 4};
    EXPECT_GT(Ink(pixels, {name.x + 2, name.y + 2, name.width - 4, name.height - 4}), 20);
    EXPECT_GT(Ink(pixels, {pass.x + 2, pass.y + 2, pass.width - 4, pass.height - 4}), 10);
    EXPECT_EQ(Ink(pixels, inner, 200), 0);
    EXPECT_GT(Ink(pixels, inner, 80), 20);
    // The select shows its selected option's text, not all options run together.
    Rect select = RectOf("color");
    EXPECT_GT(Ink(pixels, {select.x + 2, select.y + 2, select.width - 24, select.height - 4}), 15);
    EXPECT_LT(select.width, 200);
    page.Eval("color.selectedIndex = -1; 0");
    pixels = page.Paint(kFill);
    EXPECT_EQ(Ink(pixels, {select.x + 2, select.y + 2, select.width - 24, select.height - 4}), 0);

    // Pseudo-classes: :checked on a box drawn by the page's CSS alone, :focus, :hover, and :checked + span.
    Rect pretty = RectOf("pretty");
    EXPECT_EQ(page.Pixel(pixels, pretty.CenterX(), pretty.CenterY()), 0xFFFFFFFFu);
    Click(pretty.CenterX(), pretty.CenterY());
    Click(name.Right() - 3, name.CenterY());
    Rect hover = RectOf("hoverme");
    // The pointer coming over an element the page's CSS styles on :hover makes the window paint again.
    int paints = page.events.invalidated;
    page.host.MouseMove(hover.CenterX(), hover.CenterY());
    EXPECT_GT(page.events.invalidated, paints);
    paints = page.events.invalidated;
    page.host.MouseMove(hover.CenterX() + 1, hover.CenterY());
    EXPECT_EQ(page.events.invalidated, paints);
    // The text beside the News box is red while the box is checked.
    Rect mark{news.Right() + 2, news.y - 4, 60, news.height + 8};
    auto redText = [&](const std::vector<std::uint32_t>& p) {
        int red = 0;
        for (int y = mark.y; y < mark.Bottom(); ++y)
            for (int x = mark.x; x < mark.Right(); ++x)
                red += Near(page.Pixel(p, x, y), 0xFFFF0000, 90);
        return red;
    };
    EXPECT_GT(redText(pixels), 5);
    page.Eval("news.checked = false; 0");
    pixels = page.Paint(kFill);
    EXPECT_EQ(page.Pixel(pixels, pretty.CenterX(), pretty.CenterY()), 0xFF00FF00u);
    EXPECT_EQ(page.Pixel(pixels, name.x + 3, name.y + 3), 0xFFFFFF00u);
    EXPECT_EQ(page.Pixel(pixels, hover.CenterX(), hover.CenterY()), 0xFFFF00FFu);
    EXPECT_EQ(redText(pixels), 0);
    page.host.MouseMove(490, 390);
    pixels = page.Paint(kFill);
    EXPECT_EQ(page.Pixel(pixels, hover.CenterX(), hover.CenterY()), 0xFF0000FFu);
    // The focused field shows a caret: dark pixels that go when the field loses the focus.
    page.Eval("name.blur(); 0");
    auto blurred = page.Paint(kFill);
    int caret = 0;
    for (int y = name.y + 2; y < name.Bottom() - 2; ++y)
        for (int x = name.x + 2; x < name.Right() - 2; ++x)
            caret += Darkness(page.Pixel(pixels, x, y)) > 200 && Darkness(page.Pixel(blurred, x, y)) < 60;
    EXPECT_GE(caret, 8);
    // A disabled button's label is grey, not black.
    Rect off = RectOf("off");
    EXPECT_EQ(Ink(pixels, {off.x + 2, off.y + 2, off.width - 4, off.height - 4}, 130), 0);
    EXPECT_GT(Ink(pixels, {off.x + 2, off.y + 2, off.width - 4, off.height - 4}, 60), 5);
}

TEST_F(FormsTest, TabMovesTheFocusAndAutofocusTakesItAtLoad)
{
    ClickOn("name");
    Key(kTab);
    EXPECT_EQ(page.Eval("document.activeElement.id"), "pass");
    Key(kTab);
    Key(kTab);
    EXPECT_EQ(page.Eval("document.activeElement.id"), "agree");
    // Disabled controls are passed over.
    page.Eval("color.focus(); 0");
    Key(kTab);
    EXPECT_EQ(page.Eval("document.activeElement.id"), "notes");

    PageHarness other;
    ASSERT_TRUE(other.Load(FixtureUrl("autofocus.html")));
    EXPECT_EQ(other.Eval("document.activeElement.id + ',' + focusedAtLoad"), "second,second");
}

TEST_F(FormsTest, LongValuesScrollToKeepTheCaretInView)
{
    // Dots, then wide letters: which end shows tells how the field scrolled.
    page.Eval("empty.value = new Array(80).join('.') + new Array(40).join('W'); 0");
    Rect name = RectOf("empty");
    Rect inner{name.x + 4, name.y + 3, name.width - 8, name.height - 6};
    int atStart = Ink(page.Paint(kFill), inner);
    Click(name.CenterX(), name.CenterY());
    Key(kEnd);
    int atEnd = Ink(page.Paint(kFill), inner);
    EXPECT_GT(atEnd, atStart * 2) << atStart << " " << atEnd;
    Key(kHome);
    EXPECT_NEAR(Ink(page.Paint(kFill), inner), atStart, atStart / 4 + 5);
    // Typing at the end keeps the caret in view.
    Key(kEnd);
    Type("mmmm");
    EXPECT_GT(Ink(page.Paint(kFill), inner), atStart * 2);

    // A text area breaks its text into lines within its width.
    Rect notes = RectOf("notes");
    page.Eval("notes.value = new Array(30).join('word '); 0");
    auto pixels = page.Paint(kFill);
    int third = notes.y + notes.height * 5 / 6;
    EXPECT_GT(Ink(pixels, {notes.x + 3, notes.y + 3, notes.width - 6, notes.height / 3 - 3}), 20);
    EXPECT_GT(Ink(pixels, {notes.x + 3, third - 6, notes.width - 6, 10}), 20);
    EXPECT_EQ(Ink(pixels, {notes.Right() + 1, notes.y, page.m_width - notes.Right() - 1, notes.height}), 0);
}

TEST_F(FormsTest, ListScrollBarPagesAndDrags)
{
    page.Eval("var html = []; for (var i = 0; i < 500; i++) html.push('<option>Item ' + i + '</option>');"
              "color.innerHTML = html.join(''); color.parentNode.style.top = '5px'; 0");
    Rect select = RectOf("color");
    Click(select.CenterX(), select.CenterY());
    // The thumb is the grey part of the scroll bar at the list's right edge: a column of its colour.
    auto thumb = [&](int& top, int& bottom, int& column) {
        auto pixels = page.Paint(kFill);
        top = bottom = column = -1;
        for (int x = select.x + 200; x > select.x && column < 0; --x) {
            int run = 0;
            for (int y = select.Bottom(); y < 400 && column < 0; ++y) {
                run = page.Pixel(pixels, x, y) == 0xFFC1C1C1 ? run + 1 : 0;
                if (run >= 10)
                    column = x;
            }
        }
        for (int y = select.Bottom(); y < 400 && column >= 0; ++y) {
            if (page.Pixel(pixels, column, y) == 0xFFC1C1C1) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    };
    int top = 0, bottom = 0, column = 0;
    thumb(top, bottom, column);
    ASSERT_GE(column, 0);
    EXPECT_NEAR(top, select.Bottom() + 1, 2); // the first rows show
    // A press below the thumb pages down; dragging the thumb to the end shows the last rows.
    Click(column, bottom + 20);
    int pagedTop = 0, pagedBottom = 0, pagedColumn = 0;
    thumb(pagedTop, pagedBottom, pagedColumn);
    EXPECT_GT(pagedTop, top);
    page.host.MouseDown(column, pagedTop + 2, PageHost::MouseButton::Left);
    page.host.MouseMove(column, 399);
    page.host.MouseUp(column, 399, PageHost::MouseButton::Left);
    int endTop = 0, endBottom = 0, endColumn = 0;
    thumb(endTop, endBottom, endColumn);
    EXPECT_GT(endTop, pagedTop);
    // The list is still open, and the last option is a click away.
    Key(kEnd);
    Key(kEnter, U'\r');
    EXPECT_EQ(page.Eval("color.value"), "Item 499");
}

} // namespace
