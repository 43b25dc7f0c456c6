// WebPageBkDlg: CWebPageBkDlg, the background window of a window stack: the frame under the HTML dialog,
// owned by the invisible main window, which keeps the dialog on top of it, places it and passes its
// activation, closing and re-navigation on.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/ui/Dialog.h"
#include "windows/NvWinDlg.h"

#include <string>

// Made with its invisible main window (a member of it) and created by that window's OnInitDialog on the UI
// thread; everything runs on that thread.
//
// The background picture is not drawn yet: until background images are, the frame is a plain popup of the
// default size below, which the page may change (extSetWindowSize), and the HTML dialog covers it exactly.
class CWebPageBkDlg : public os::ui::Dialog {
public:
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

    explicit CWebPageBkDlg(JsonWrapper* pWindowCommand);
    ~CWebPageBkDlg() override;

    void SetStartURI(const std::wstring& wstrStartURI) { m_wstrStartURI = wstrStartURI; }
    void SetBackgroundImage(const std::wstring& wstrImage) { m_wstrBackgroundImage = wstrImage; }
    CNvWinDlg& GetHtmlDialog() { return m_htmDlg; }
    // True while a system resize command runs (the HTML dialog then leaves its background alone).
    bool IsSystemSizing() const { return m_nSystemSizeDepth > 0; }
    // Draws the frame again (with the page snapshot when `bWithPage`); nothing to draw without a picture.
    void Redraw(bool bWithPage);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void OnReNavigatePopup();
    void FollowWithDialog(UINT flags);

    JsonWrapper* m_pWindowCommand;
    CNvWinDlg m_htmDlg;
    std::wstring m_wstrBackgroundImage;
    std::wstring m_wstrStartURI;
    int m_nSystemSizeDepth = 0;
};
