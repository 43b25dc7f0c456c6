// Form controls of a page in an HTML dialog, driven as a person drives them: clicks and key presses through
// the window system's input routing reach the page, and the window paints what changed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "os/kernel/Text.h"
#include "os/ui/GuiThread.h"
#include "os/ui/HtmlDialog.h"
#include "os/user/InputSimulation.h"
#include "os/user/WinUser.h"

using os::ui::GuiThread;
using os::ui::HtmlDialog;

namespace {

constexpr auto kGuard = std::chrono::seconds(20);
// Sent to the dialog: runs the script at lParam (a Job) on the dialog's thread.
constexpr UINT kRunScript = WM_APP + 40;

struct Job {
    std::wstring code;
    std::wstring result;
};

constexpr char kPage[] = R"(<!DOCTYPE html>
<html><body style="margin:0; background:#ffffff">
<input id="name" style="position:absolute; left:10px; top:10px" value="Ann">
<input id="tick" type="checkbox" style="position:absolute; left:10px; top:50px; margin:0">
<select id="pick" style="position:absolute; left:10px; top:80px">
  <option>One</option><option>Two</option><option>Three</option>
</select>
<div id="list" style="position:absolute; left:150px; top:10px; width:120px; height:60px; overflow:auto">
  <div style="height:60px; background:#ff0000"></div><div style="height:60px; background:#0000ff"></div>
</div>
</body></html>)";

os::ui::DialogTemplate PageTemplate()
{
    os::ui::DialogTemplate dialogTemplate;
    dialogTemplate.style = WS_POPUP | WS_VISIBLE;
    dialogTemplate.rect = RECT{200, 150, 520, 390};
    return dialogTemplate;
}

class FormDialog : public HtmlDialog {
public:
    explicit FormDialog(std::wstring url) : HtmlDialog(PageTemplate()), m_url(std::move(url)) {}

    std::promise<HWND> loaded;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kRunScript) {
            auto* job = reinterpret_cast<Job*>(lParam);
            os::ui::Variant result;
            if (FAILED(ExecScript(job->code, &result)))
                job->result = L"<failed>";
            else if (auto text = result.ChangeType(VT_BSTR))
                job->result = text->AsString();
            return 1;
        }
        return HtmlDialog::WindowProc(message, wParam, lParam);
    }

protected:
    bool OnInitDialog() override
    {
        HtmlDialog::OnInitDialog();
        Navigate(m_url);
        return true;
    }
    void OnDocumentComplete(const std::wstring&) override
    {
        if (!m_loaded.exchange(true))
            loaded.set_value(Handle());
    }

private:
    std::wstring m_url;
    std::atomic<bool> m_loaded{false};
};

class DialogThread : public GuiThread {
public:
    explicit DialogThread(std::wstring url) : dialog(std::move(url)) {}
    FormDialog dialog;

protected:
    bool InitInstance() override
    {
        SetMainWindow(&dialog);
        dialog.DoModal();
        return false;
    }
};

bool Eventually(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class HtmlDialogFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("panehost-form-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "form.html") << kPage;
        m_thread = std::make_unique<DialogThread>(os::kernel::Utf8ToWide("file://" + (m_folder / "form.html").string()));
        m_thread->SetAutoDelete(false);
        auto loaded = m_thread->dialog.loaded.get_future();
        ASSERT_TRUE(m_thread->CreateThread());
        ASSERT_EQ(loaded.wait_for(kGuard), std::future_status::ready);
        m_window = loaded.get();
    }
    void TearDown() override
    {
        if (m_window)
            PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (m_thread) {
            EXPECT_TRUE(m_thread->WaitForEnd(20000));
        }
        std::filesystem::remove_all(m_folder);
    }

    std::string Eval(const std::string& code)
    {
        Job job{os::kernel::Utf8ToWide(code), {}};
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(m_window, kRunScript, 0, reinterpret_cast<LPARAM>(&job), SMTO_NORMAL, 20000, &answer))
            return "<no answer>";
        return os::kernel::WideToUtf8(job.result);
    }
    // A point of the page in screen coordinates.
    POINT Screen(int x, int y)
    {
        POINT point{x, y};
        ClientToScreen(m_window, &point);
        return point;
    }
    POINT CenterOf(const std::string& id)
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::string text = Eval("var r = document.getElementById('" + id + "').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join(' ')");
        std::sscanf(text.c_str(), "%d %d %d %d", &x, &y, &w, &h);
        return POINT{x + w / 2, y + h / 2};
    }
    void ClickAt(POINT client)
    {
        POINT screen = Screen(client.x, client.y);
        // The dialog shows once its page is loaded; the click waits until the window is under the point.
        ASSERT_TRUE(Eventually([&] { return WindowFromPoint(screen) == m_window; }));
        os::user::input::Click(screen.x, screen.y);
    }
    std::uint32_t Pixel(POINT client) { return m_thread->dialog.SurfacePixel(client.x, client.y); }

    std::filesystem::path m_folder;
    std::unique_ptr<DialogThread> m_thread;
    HWND m_window = nullptr;
};

TEST_F(HtmlDialogFormTest, ClicksAndKeysThroughTheWindowOperateTheControls)
{
    // Typing into a field: the click focuses it, each key press types its character.
    ClickAt(CenterOf("name"));
    ASSERT_TRUE(Eventually([&] { return Eval("document.activeElement.id") == "name"; }));
    Eval("document.getElementById('name').selectionStart = 3; 0");
    os::user::input::PressKeys({'B'});
    os::user::input::PressKeys({'2'});
    os::user::input::PressKeys({VK_SPACE});
    os::user::input::PressKeys({VK_BACK});
    EXPECT_TRUE(Eventually([&] { return Eval("document.getElementById('name').value") == "Annb2"; }))
        << Eval("document.getElementById('name').value");

    // A click on the check box ticks it, and the window shows the tick.
    POINT tick = CenterOf("tick");
    POINT corner{tick.x - 4, tick.y - 4};
    std::uint32_t before = Pixel(corner);
    ClickAt(tick);
    EXPECT_TRUE(Eventually([&] { return Eval("String(document.getElementById('tick').checked)") == "true"; }));
    EXPECT_TRUE(Eventually([&] { return Pixel(corner) != before; }));
    EXPECT_TRUE(Eventually([&] { return (Pixel(corner) & 0xFF) > 0xC0 && ((Pixel(corner) >> 16) & 0xFF) < 0x40; }))
        << std::hex << Pixel(corner);

    // Choosing from the drop-down list: the list opens below the select; a click on its third row chooses.
    POINT pick = CenterOf("pick");
    ClickAt(pick);
    int rowTop = -1;
    int rowBottom = -1;
    ASSERT_TRUE(Eventually([&] {
        // The highlighted row (the selected first option) shows in the surface once the window painted.
        rowTop = rowBottom = -1;
        for (int y = pick.y; y < pick.y + 100; ++y) {
            std::uint32_t pixel = Pixel(POINT{12, y});
            bool blue = (pixel & 0xFF) > 0xB0 && ((pixel >> 16) & 0xFF) < 0x40;
            if (blue && rowTop < 0)
                rowTop = y;
            if (blue)
                rowBottom = y;
        }
        return rowTop > pick.y;
    }));
    int row = rowBottom - rowTop + 1;
    ClickAt(POINT{20, rowTop + 2 * row + row / 2});
    EXPECT_TRUE(Eventually([&] { return Eval("document.getElementById('pick').value") == "Three"; }))
        << Eval("document.getElementById('pick').value");
}

TEST_F(HtmlDialogFormTest, TheWheelThroughTheWindowScrollsTheListUnderTheCursor)
{
    // The list shows its red first half; two notches toward the user bring its blue second half into view.
    POINT inside{170, 40};
    EXPECT_TRUE(Eventually([&] { return ((Pixel(inside) >> 16) & 0xFF) > 0xC0 && (Pixel(inside) & 0xFF) < 0x40; }))
        << std::hex << Pixel(inside);
    POINT screen = Screen(inside.x, inside.y);
    ASSERT_TRUE(Eventually([&] { return WindowFromPoint(screen) == m_window; }));
    os::user::input::MoveTo(screen.x, screen.y);
    os::user::input::Wheel(-2 * WHEEL_DELTA);
    EXPECT_TRUE(Eventually([&] { return Eval("String(document.getElementById('list').scrollTop)") == "60"; }))
        << Eval("String(document.getElementById('list').scrollTop)");
    EXPECT_TRUE(Eventually([&] { return (Pixel(inside) & 0xFF) > 0xC0 && ((Pixel(inside) >> 16) & 0xFF) < 0x40; }))
        << std::hex << Pixel(inside);
    // A notch away from the user moves it back up, and the page itself has nothing to scroll.
    os::user::input::Wheel(WHEEL_DELTA);
    EXPECT_TRUE(Eventually([&] { return Eval("String(document.getElementById('list').scrollTop)") == "12"; }))
        << Eval("String(document.getElementById('list').scrollTop)");
    EXPECT_EQ(Eval("String(window.scrollY)"), "0");
}

} // namespace
