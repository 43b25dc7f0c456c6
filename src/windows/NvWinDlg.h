// NvWinDlg: CNvWinDlg, the HTML dialog that shows one page of the user interface: a layered window made
// transparent by a colour key, its navigation, the scripts it runs in its page, the `window.external` methods
// the page calls, and the modal popups a page opens.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/ui/DispatchTable.h"
#include "os/ui/HtmlDialog.h"
#include "platform/OrsaStatus.h"
#include "platform/RecursiveLock.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class InvisibleMainDlg;

// Every window of this class is layered with this colour key: page areas painted in exactly this colour are
// transparent, and the dialog fills its own background with it.
inline constexpr COLORREF kNvWinDlgColorKey = 0x00910AA2;
// Hiding or showing a window of the stack where it is: no move, size, Z-order change or activation, and no
// changing notification.
inline constexpr UINT kSwpHideInPlace =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW | SWP_NOSENDCHANGING;
inline constexpr UINT kSwpShowInPlace =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING;
static_assert(kSwpHideInPlace == 0x497 && kSwpShowInPlace == 0x457);
// The flags of every navigation of the dialog: no history, no cache read, no cache write.
inline constexpr DWORD kNvWinDlgNavigateFlags = 14;
// The page functions that receive file drops.
inline constexpr const wchar_t* kDHTMLDlgDropCallback = L"UiInternal_OnDHTMLDlgDragAndDropCallback";
inline constexpr const wchar_t* kFolderTreeDropCallback = L"UiInternal_OnFolderTreeDragAndDropCallback";

// Made (not yet a window) by the background window that holds it, which sets the URI and creates it; lives
// on its UI thread. Only HandScript (and the posting of WM_NVWINDLG_RUNSCRIPT) may come from elsewhere.
//
// Scripts reach the page in two ways. execScript queues a script and runs the queue when the page is ready,
// so a script sent while a page loads runs after it, in order. Scripts handed in by another window (a popup
// posting data to its opener) or by a drop go into a second queue owned by this dialog: the sender appends
// under the dialog's lock and posts WM_NVWINDLG_RUNSCRIPT; the dialog drains that queue on its own thread.
// Nothing handed in is overwritten by the next one: two posts in quick succession deliver both, in order.
// Queued scripts run only in a page of the user interface (one that sees `window.external`), and never in a
// page that is about to go: from the moment a navigation is asked for until the next document completes
// they wait, and while any other page is shown they wait for a page of the user interface to come back.
//
// Popups: every popup a page opens is owned by this dialog's window and runs modally inside the loop that
// was running when it opened, so a page that opens a second popup while its first is open has both open at
// once. The dialog keeps all of them; closing the dialog closes every one, innermost first. A popup request
// stays the dialog's until it is handled, and one that is never handled goes with the dialog.
class CNvWinDlg : public os::ui::HtmlDialog {
public:
    explicit CNvWinDlg(JsonWrapper* pWindowCommand);
    ~CNvWinDlg() override;

    // The page URI to show; set before the window is created, and by the background window before a
    // re-navigation.
    void SetURI(const std::wstring& strURI) { m_strURI = strURI; }
    const std::wstring& GetURI() const { return m_strURI; }
    void SetPageData(const std::wstring& wstrPageData) { m_wstrPageData = wstrPageData; }
    const std::wstring& GetPageData() const { return m_wstrPageData; }
    const std::wstring& GetLocalBase() const { return m_strLocalBase; }
    const std::wstring& GetCurrentFolder() const { return m_strCurrentFolder; }
    LONG GetLastResult() const { return m_lLastResult; }
    bool IsInitialized() const { return m_bInitialized; }
    bool IsPageReady() const { return m_bPageReady; }
    // Whether queued scripts may run in the page now (see the class comment).
    bool PageTakesScripts();
    // The HTML dialog of the modal popup this page opened, while it is open.
    CNvWinDlg* GetPopupWinDlg() const { return m_pPopupWinDlg; }

    // Turns m_strURI into the URL to navigate and updates the current folder.
    std::wstring ConvertNavigatePath();
    // Navigates again to m_strURI, and the open popups down the chain to the same URI.
    void ReNavigate();
    // Brings `hwnd` (the dialog itself when null) to the foreground; true when BringWindowToTop gave 1.
    BOOL ForceForeground(HWND hwnd = nullptr);
    // Leaves the process-wide offline mode if the user put the process in it.
    static void SetSiteOnline();

    // Queues a script and runs the queue when the page is ready (see the class comment). The language is not
    // used: every script runs as JavaScript.
    HRESULT execScript(const std::wstring& wstrScript, os::ui::Variant* pVarRet, const std::wstring& wstrLanguage);
    // Runs everything queued; the caller holds m_mtxScripts.
    HRESULT ExecuteQueuedScripts(os::ui::Variant* pVarRet);
    // From any thread: appends a script to the handed-in queue; the id lets a sender whose post failed take it
    // back (WithdrawScript).
    std::uint64_t HandScript(const std::wstring& wstrScript);
    bool WithdrawScript(std::uint64_t id);
    // Runs the handed-in scripts (handler of WM_NVWINDLG_RUNSCRIPT; also called directly on the dialog's thread).
    LRESULT OnExecScript();
    // Hands a script in and runs it at once (on the dialog's thread).
    void RunHandedScript(const std::wstring& wstrScript);

    // Pages of the user interface: files below the local page folder and pages of the content server. Only
    // they see `window.external`; any other page (one a link led to) may request and navigate only within its
    // own origin, and never to a file.
    bool IsTrustedPage(const std::string& strUrl) const;
    // The page shown now is one of them.
    bool ShowsTrustedPage() const;
    bool MayRequest(const std::string& strDocumentUrl, const std::string& strRequestUrl) const;
    // Where a page keeps `localStorage`: pages of the user interface share one file for the local page folder,
    // in the "storage" folder of the host root; any other page gets an empty path (a store in memory only).
    std::filesystem::path StorageFileFor(const std::string& strUrl) const;

    // The callback scripts of file drops: the function called with a JSON array of the dropped files' full
    // paths in drop order (each logged as "DragDropFileName: " and the path).
    static std::wstring MakeDropCallbackScript(const wchar_t* pszFunction, HDROP hDrop);

    // Process-wide taskbar name: empty until the first window names itself.
    static std::wstring GetTaskBarName();

    // The `window.external` table: every method, by name and id.
    const os::ui::DispatchTable& ExternalTable() const { return m_external; }

    // Methods of `window.external` (page, identity and data; popups; placement).
    void extClose();
    std::wstring extGetCurrentID();
    void extOpenNewPage(const std::wstring& strURL, const std::wstring& strUserdata);
    std::wstring extGetFullURL(const std::wstring& strPath);
    std::wstring extGetFullLocalURL(const std::wstring& strPath);
    void extSetTaskBarName(const std::wstring& strName);
    void extSetWindowPos(LONG x, LONG y);
    void extShowWindow(LONG nShow);
    std::wstring extGetTopLeftPos();
    void extSetWindowSize(LONG cx, LONG cy);
    void extCenterWindow();
    LONG extIsMainUIHidden();
    void extSetLastResult(LONG lResult);
    std::wstring extPeekUserdata();
    void extChangePage(const std::wstring& strURI, const std::wstring& strUserdata);
    void extForceForegroundWindow();
    ORSA_STATUS extPostDataToParentWindow(const std::wstring* pbstrJsonData);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Escape never closes the dialog; a press on an element of a drag or resize class moves or sizes the
    // window stack.
    bool PreTranslateMessage(MSG& msg) override;
    // The hit-test code of the first drag or resize class name in a class attribute; 0 for none.
    static int DragRegionOfClass(const std::string& strClass);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    // F5, Ctrl+S/O/P/N and Escape never reach the page.
    HRESULT TranslateAccelerator(const MSG& msg) override;

    void OnBeforeNavigate(const std::wstring& url) override;
    void OnNavigateComplete(const std::wstring& url) override;
    void OnDocumentComplete(const std::wstring& url) override;
    void OnNavigateError(const std::wstring& url, const std::wstring& frame, DWORD status, bool& cancel) override;
    void OnPageConsole(const std::string& text, bool error) override;
    void OnPageScriptError(const std::string& text) override;
    void OnSurfaceFailed(int width, int height) override;

private:
    // The record extOpenNewPage posts with WM_NVWINDLG_OPENPOPUP; the dialog keeps it until the handler takes it.
    struct PopupRequest {
        std::wstring strUrlPath;
        std::wstring strUserdata;
    };

    void BuildExternalTable();
    void OnDropFiles(HDROP hDrop);
    void ApplyLayeredStyle();
    LRESULT OnCreateModelDialog(WPARAM wParam);
    void OnActivate(UINT nState, HWND hwndOther, BOOL bMinimized);
    void OnDisplayChange();
    BOOL OnEraseBkgnd(HDC hdc);
    HWND FrameWindow() const;
    HWND MainWindow() const;
    HRESULT OnHtmlMouseDownTitle();

    JsonWrapper* m_pWindowCommand;
    std::wstring m_strURI;
    std::wstring m_strLocalBase;
    std::wstring m_strCurrentFolder;
    bool m_bDocumentComplete = false;
    bool m_bInitialized = false;
    std::wstring m_wstrPageData;
    // The innermost popup this page opened, while one is open.
    InvisibleMainDlg* m_pPopupMainDlg = nullptr;
    CNvWinDlg* m_pPopupWinDlg = nullptr;
    // Every popup this page opened that is still open, outermost first.
    std::vector<InvisibleMainDlg*> m_vecOpenPopups;
    // Popup requests posted and not yet handled.
    std::vector<std::unique_ptr<PopupRequest>> m_vecPopupRequests;
    // Set once the dialog has been cancelled: it opens no more popups.
    bool m_bClosing = false;
    LONG m_lLastResult = 1;
    bool m_bPageReady = false;
    LONG m_nLastActiveState = -1;
    std::map<std::wstring, HANDLE> m_mapMutexes;
    std::deque<std::pair<std::wstring, std::wstring>> m_queScripts;
    RecursiveLock m_mtxScripts;
    // Scripts handed in by other windows, with the id each sender got.
    std::deque<std::pair<std::uint64_t, std::wstring>> m_queHandedScripts;
    std::uint64_t m_uiNextHandedId = 1;
    os::ui::DispatchTable m_external;

    static std::mutex s_taskBarNameLock;
    static std::wstring s_wstrTaskBarName;
};
