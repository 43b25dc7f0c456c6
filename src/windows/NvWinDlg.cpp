/*
 * Implements the HTML dialog that shows one page of the user interface. The constructor derives
 * the local page base from the install folder and registers page events. OnInitDialog makes the
 * window layered with the colour key, converts the URI, navigates and installs the
 * `window.external` table and filters. Navigation events clear the page-ready flag when a
 * navigation starts and set it on document completion, which also runs the queued scripts.
 * WindowProc routes popup requests, handed scripts, drops and Alt+F4. A popup request is held as a
 * record whose address travels in a posted message; the handler takes it back and runs an
 * InvisibleMainDlg modally, tracking open popups so that cancelling closes them innermost first.
 */
#include "windows/NvWinDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/inet/WinInet.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "platform/Installation.h"
#include "server/NvHttpServer.h"
#include "windows/InvisibleMainDlg.h"
#include "windows/NvWindowMessages.h"
#include "windows/WebPageBkDlg.h"

#include <algorithm>

using diag::module::PaneHost;

namespace {

// Dialog template 103: a borderless popup; the background window sizes and places it.
os::ui::DialogTemplate HtmlTemplate()
{
    os::ui::DialogTemplate dialogTemplate;
    dialogTemplate.style = WS_POPUP;
    dialogTemplate.exStyle = 0;
    dialogTemplate.rect = RECT{0, 0, 0, 0};
    return dialogTemplate;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// One name shared by every dialog in the process, read and written only under its lock.
std::mutex CNvWinDlg::s_taskBarNameLock;
std::wstring CNvWinDlg::s_wstrTaskBarName;

CNvWinDlg::CNvWinDlg(JsonWrapper* pWindowCommand) : os::ui::HtmlDialog(HtmlTemplate()), m_pWindowCommand(pWindowCommand)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::CNvWinDlg");
    std::wstring wstrFolder;
    ORSA_STATUS status = CorvaneUtility::Installation::GetUiFrmwrkFolder(wstrFolder);
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"GetUiFrmwrkFolder Error: " << status;
    } else {
        // An empty folder also gets the slash, giving "/www".
        if (wstrFolder.empty() || wstrFolder.back() != L'/')
            wstrFolder += L'/';
        wstrFolder += L"www";
        m_strLocalBase = L"file:///" + wstrFolder;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_strLocalBase", m_strLocalBase);
    // The table is built here, before the window exists, because OnInitDialog hands it to the page
    // through SetExternalDispatch.
    BuildExternalTable();

    // Mouse-down on the element named "title" drags the whole window stack; images and links are not dragged
    // out of the page.
    AddElementEvent("mousedown", "title", [this] { return OnHtmlMouseDownTitle(); });
    AddTagEvent("dragstart", "img", [] { return S_FALSE; });
    AddTagEvent("dragstart", "a", [] { return S_FALSE; });
}

CNvWinDlg::~CNvWinDlg()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::~CNvWinDlg");
    // Each named mutex handle the dialog still holds is closed once; a failure is only logged, and
    // the map is emptied afterwards.
    for (auto& [wstrName, hMutex] : m_mapMutexes) {
        if (!CloseHandle(hMutex))
            PH_LOG(PaneHost, diag::kError) << L"CloseHandle(" << wstrName << L") GetLastError=" << GetLastError();
    }
    m_mapMutexes.clear();
    std::size_t dropped = 0;
    {
        // The clearing happens under the script lock, so a HandScript on another thread cannot
        // append halfway through. The count covers both the page queue and the handed-in queue.
        std::lock_guard<RecursiveLock> guard(m_mtxScripts);
        dropped = m_queScripts.size() + m_queHandedScripts.size();
        m_queScripts.clear();
        m_queHandedScripts.clear();
    }
    if (dropped)
        PH_LOG(PaneHost, diag::kTrace) << L"scripts dropped with the window " << diag::Pair(L"dropped", dropped);
    // Requests posted but never handled are still owned here; clearing the vector frees them.
    for (const auto& request : m_vecPopupRequests)
        PH_LOG(PaneHost, diag::kWarning) << L"popup request dropped with the window"
                                         << diag::Pair(L"strUrlPath", request->strUrlPath);
    m_vecPopupRequests.clear();
}

std::wstring CNvWinDlg::GetTaskBarName()
{
    // The string is returned as a copy taken under the lock, so the caller holds a stable value
    // even if another window renames.
    std::lock_guard<std::mutex> guard(s_taskBarNameLock);
    return s_wstrTaskBarName;
}

HWND CNvWinDlg::FrameWindow() const
{
    // The dialog's parent is the background (frame) window, and that window's parent is the main
    // window. Either lookup gives null when there is no window or no parent.
    return Handle() ? GetParent(Handle()) : nullptr;
}

HWND CNvWinDlg::MainWindow() const
{
    HWND frame = FrameWindow();
    return frame ? GetParent(frame) : nullptr;
}

std::wstring CNvWinDlg::ConvertNavigatePath()
{
    std::wstring strURL;
    // Absolute http, https and file URLs are navigated unchanged.
    if (StartsWith(m_strURI, L"http://") || StartsWith(m_strURI, L"https://") || StartsWith(m_strURI, L"file://")) {
        strURL = m_strURI;
    } else {
        // The query is cut off before the ".exe" test, so "/page.html?f=a.exe" stays a local page
        // while "/tools/run.exe?x=1" goes to the server URL plus the whole URI.
        std::wstring strExamined = m_strURI.substr(0, m_strURI.find(L'?'));
        if (strExamined.find(L".exe") != std::wstring::npos) {
            // Programs are run by the content server.
            strURL = CNvHttpServer::m_wstrServerURL + m_strURI;
        } else {
            strURL = m_strLocalBase + m_strURI;
            // "/main/index.html" has its second slash at index 5, so the folder becomes "/main/".
            // "/index.html" and "/" give an empty folder. The other two branches leave the
            // previous folder untouched.
            std::size_t slash = m_strURI.size() > 1 ? m_strURI.find(L'/', 1) : std::wstring::npos;
            m_strCurrentFolder = slash == std::wstring::npos ? std::wstring() : m_strURI.substr(0, slash + 1);
        }
    }
    PH_LOG(PaneHost, diag::kTrace) << L"Converted True Navigate Path: " << strURL;
    return strURL;
}

void CNvWinDlg::ApplyLayeredStyle()
{
    // GetWindowLongPtr may legitimately return 0 when no extended styles are set. Only a nonzero
    // last error, cleared beforehand, tells a failure apart. The same holds for the set call,
    // which returns the previous value.
    SetLastError(0);
    LONG_PTR exStyle = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
    if (!exStyle && GetLastError())
        PH_LOG(PaneHost, diag::kError) << L"GetWindowLongPtr GetLastError=" << GetLastError();
    SetLastError(0);
    if (!SetWindowLongPtrW(Handle(), GWL_EXSTYLE, exStyle | WS_EX_LAYERED) && GetLastError())
        PH_LOG(PaneHost, diag::kError) << L"SetWindowLongPtr GetLastError=" << GetLastError();
}

bool CNvWinDlg::OnInitDialog()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnInitDialog");
    os::ui::HtmlDialog::OnInitDialog();
    // The flag is reset so it reflects only the document loaded by the navigation below.
    m_bDocumentComplete = false;

    ApplyLayeredStyle();
    // With LWA_COLORKEY alone the alpha of 255 is not applied; only pixels exactly matching
    // kNvWinDlgColorKey become transparent.
    if (!SetLayeredWindowAttributes(Handle(), kNvWinDlgColorKey, 255, LWA_COLORKEY))
        PH_LOG(PaneHost, diag::kError) << L"SetLayeredWindowAttributes dwErr=" << GetLastError();

    std::wstring strURL = ConvertNavigatePath();

    // Every later window takes the first window's taskbar name.
    std::wstring wstrTaskBarName = GetTaskBarName();
    if (!wstrTaskBarName.empty())
        extSetTaskBarName(wstrTaskBarName);

    // The drop helper: files dropped on the page reach OnDropFiles.
    DragAcceptFiles(Handle(), TRUE);

    // A failed navigation is only logged; initialisation continues and the dialog still returns
    // true.
    HRESULT hr = Navigate(strURL, kNvWinDlgNavigateFlags);
    if (FAILED(hr))
        PH_LOG(PaneHost, diag::kError) << L"Navigate HRESULT=" << static_cast<std::uint32_t>(hr)
                                       << diag::Pair(L"strURL", strURL);

    SetExternalDispatch(&m_external);
    // Only pages that IsTrustedPage accepts see `window.external`. Requests go through MayRequest,
    // and `localStorage` is placed by StorageFileFor.
    SetExternalFilter([this](const std::string& url) { return IsTrustedPage(url); });
    SetRequestFilter([this](const std::string& document, const std::string& request) { return MayRequest(document, request); });
    SetStorage([this](const std::string& url) { return StorageFileFor(url); });
    SetHostFlags(os::ui::DOCHOSTUIFLAG_DIALOG | os::ui::DOCHOSTUIFLAG_NO3DBORDER | os::ui::DOCHOSTUIFLAG_SCROLL_NO |
                 os::ui::DOCHOSTUIFLAG_THEME);
    // Drops are the drop helper's, not the browser's.
    SetRegisterAsDropTarget(false);

    ForceForeground();
    // Set last, after navigation and setup are in place.
    m_bInitialized = true;
    return true;
}

BOOL CNvWinDlg::ForceForeground(HWND hwnd)
{
    if (!hwnd)
        hwnd = Handle();
    HWND hForeground = GetForegroundWindow();
    bool attached = false;
    DWORD foregroundThread = 0;
    DWORD targetThread = 0;
    DWORD_PTR answer = 0;
    // The foreground window is probed with WM_NULL for up to 500 ms, aborting if it is hung. Only
    // a responsive foreground thread has its input attached, which lets SetForegroundWindow take
    // effect from this thread.
    if (hForeground && SendMessageTimeoutW(hForeground, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &answer)) {
        foregroundThread = GetWindowThreadProcessId(hForeground, nullptr);
        targetThread = GetWindowThreadProcessId(hwnd, nullptr);
        // No attach is made when both windows belong to the same thread.
        if (foregroundThread != targetThread)
            attached = AttachThreadInput(targetThread, foregroundThread, TRUE) != FALSE;
    }
    DWORD dwTimeout = 0;
    // The foreground lock timeout is zeroed only if the current value could be read. It is
    // restored only when it was nonzero, since a saved 0 already equals what was set.
    bool savedTimeout = SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &dwTimeout, 0) != FALSE;
    if (savedTimeout)
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);

    BOOL bRet = BringWindowToTop(hwnd);
    SetForegroundWindow(hwnd);
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    SetFocus(hwnd);

    if (savedTimeout && dwTimeout != 0)
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(dwTimeout)), 0);
    if (attached)
        AttachThreadInput(targetThread, foregroundThread, FALSE);
    // The result is true only when BringWindowToTop returned exactly 1.
    return bRet == 1;
}

void CNvWinDlg::SetSiteOnline()
{
    // A null handle queries the process-wide connected state.
    INTERNET_CONNECTED_INFO info{};
    DWORD dwSize = sizeof info;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, &dwSize)) {
        PH_LOG(PaneHost, diag::kError) << L"InternetQueryOption, GetLastError=" << GetLastError();
        return;
    }
    // Only offline mode chosen by the user is undone; any other state is left as it is.
    if (info.dwConnectedState & INTERNET_STATE_DISCONNECTED_BY_USER) {
        PH_LOG(PaneHost, diag::kTrace) << L"Connection is offline mode.";
        info.dwConnectedState = INTERNET_STATE_CONNECTED;
        info.dwFlags = 0;
        if (!InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info))
            PH_LOG(PaneHost, diag::kError) << L"InternetSetOption, GetLastError=" << GetLastError();
    }
}

// ---- navigation events ----

void CNvWinDlg::OnBeforeNavigate(const std::wstring& url)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnBeforeNavigate");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"szUrl", url);
    SetSiteOnline();
    // From now on scripts wait for the new document.
    m_bPageReady = false;
}

void CNvWinDlg::OnNavigateComplete(const std::wstring& url)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnNavigateComplete");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"szUrl", url);
}

void CNvWinDlg::OnDocumentComplete(const std::wstring& url)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnDocumentComplete");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"szUrl", url);
    m_bDocumentComplete = true;
    // Both flags are set before the queue runs, and ExecuteQueuedScripts expects m_mtxScripts to
    // be held, as it is here.
    m_bPageReady = true;
    std::lock_guard<RecursiveLock> guard(m_mtxScripts);
    ExecuteQueuedScripts(nullptr);
}

void CNvWinDlg::OnNavigateError(const std::wstring& url, const std::wstring& frame, DWORD status, bool& cancel)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnNavigateError");
    PH_LOG(PaneHost, diag::kError) << diag::Pair(L"strURL", url) << diag::Pair(L"strFrame", frame)
                                   << diag::Pair(L"dwError", status);
    // The browser goes on to its own error page.
    cancel = false;
}

void CNvWinDlg::OnPageConsole(const std::string& text, bool error)
{
    PH_LOG(PaneHost, error ? diag::kError : diag::kTrace) << L"console: " << text;
}

void CNvWinDlg::OnPageScriptError(const std::string& text)
{
    PH_LOG(PaneHost, diag::kError) << L"page script error: " << text;
}

void CNvWinDlg::OnSurfaceFailed(int width, int height)
{
    PH_LOG(PaneHost, diag::kError) << L"the window's surface could not be made; it keeps the one it had"
                                   << diag::Pair(L"width", width) << diag::Pair(L"height", height);
}

void CNvWinDlg::ReNavigate()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::ReNavigate");
    std::wstring strURL = ConvertNavigatePath();
    HRESULT hr = Navigate(strURL, kNvWinDlgNavigateFlags);
    if (FAILED(hr))
        PH_LOG(PaneHost, diag::kError) << L"Navigate HRESULT=" << static_cast<std::uint32_t>(hr);
    // The loop runs over a copy, so changes to the open-popup list made during a popup's
    // re-navigation cannot disturb it. Each popup is given this dialog's URI, and its own
    // ReNavigate carries it on to its popups.
    for (InvisibleMainDlg* popup : std::vector<InvisibleMainDlg*>(m_vecOpenPopups)) {
        popup->GetHtmlDialog().SetURI(m_strURI);
        popup->GetHtmlDialog().ReNavigate();
    }
}

// ---- window messages ----

LRESULT CNvWinDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // After this hook, WM_DISPLAYCHANGE also reaches the base handler through the default path.
    if (message == WM_DISPLAYCHANGE)
        OnDisplayChange();

    switch (message) {
    case WM_NVWINDLG_OPENPOPUP:
        // wParam carries the address of a PopupRequest record posted by extOpenNewPage.
        return OnCreateModelDialog(wParam);
    case WM_NVWINDLG_RUNSCRIPT:
        return OnExecScript();
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_ENABLE: {
        // The base handler runs first, then the frame is enabled or disabled to match.
        LRESULT result = os::ui::HtmlDialog::WindowProc(message, wParam, lParam);
        // A dialog disabled behind a modal popup disables its frame too.
        if (HWND frame = FrameWindow())
            EnableWindow(frame, wParam ? TRUE : FALSE);
        return result;
    }
    case WM_QUERYENDSESSION: {
        // The dialog adds no veto of its own.
        PH_TRACE(PaneHost, L"CNvWinDlg::OnQueryEndSession");
        return os::ui::HtmlDialog::WindowProc(message, wParam, lParam);
    }
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_ACTIVATE: {
        LRESULT result = os::ui::HtmlDialog::WindowProc(message, wParam, lParam);
        // The low word of wParam is the activation state, the high word the minimised flag, and
        // lParam the other window.
        OnActivate(static_cast<UINT>(wParam & 0xFFFF), reinterpret_cast<HWND>(lParam), (wParam >> 16) != 0);
        return result;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before comparing with SC_CLOSE.
        // Returning 0 keeps the default handler from closing this dialog itself.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            // The invisible main window decides what closing means.
            PH_LOG(PaneHost, diag::kTrace) << L"ALT + F4 in CNvWinDlg";
            if (HWND main = MainWindow())
                PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, lParam);
            return 0;
        }
        break;
    default:
        break;
    }
    return os::ui::HtmlDialog::WindowProc(message, wParam, lParam);
}

BOOL CNvWinDlg::OnEraseBkgnd(HDC hdc)
{
    if (hdc) {
        auto* frame = dynamic_cast<CWebPageBkDlg*>(os::ui::Window::FromHandle(FrameWindow()));
        // Filling is skipped while the frame is being sized by the system. TRUE is returned either
        // way, so the background counts as erased.
        if (!frame || !frame->IsSystemSizing())
            FillSurface(kNvWinDlgColorKey);
    }
    return TRUE;
}

void CNvWinDlg::OnActivate(UINT nState, HWND hwndOther, BOOL)
{
    // Repeated states and changes involving another window (hwndOther non-null) are ignored.
    // WA_CLICKACTIVE is reported to the page as "WA_ACTIVE".
    if (static_cast<LONG>(nState) == m_nLastActiveState || hwndOther)
        return;
    const wchar_t* pszState = nullptr;
    if (nState == WA_INACTIVE) {
        pszState = L"WA_INACTIVE";
    } else if (nState == WA_ACTIVE || nState == WA_CLICKACTIVE) {
        pszState = L"WA_ACTIVE";
    } else {
        PH_LOG(PaneHost, diag::kWarning) << L"Unknown nState=" << nState;
        return;
    }
    JsonWrapper jsonState;
    jsonState[L"STATE"] = pszState;
    std::wstring wstrScript = MakePageEventScript(L"CV_WM_ACTIVATE", jsonState.ToJsonString());
    os::ui::Variant varRet;
    HRESULT hr = execScript(wstrScript, &varRet, L"JavaScript");
    // A script queued while the page loads counts: the page hears of the state after the load.
    if (hr >= 0)
        m_nLastActiveState = static_cast<LONG>(nState);
}

void CNvWinDlg::OnDisplayChange()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnDisplayChange");
    if (auto* frame = dynamic_cast<CWebPageBkDlg*>(os::ui::Window::FromHandle(FrameWindow())))
        frame->Redraw(true);
    // The window is hidden and its layered style is removed and added again. The colour key is
    // then set again before showing, rebuilding the layered surface after the display change.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, kSwpHideInPlace);
    ModifyStyleEx(WS_EX_LAYERED, 0);
    ModifyStyleEx(0, WS_EX_LAYERED);
    if (!SetLayeredWindowAttributes(Handle(), kNvWinDlgColorKey, 255, LWA_COLORKEY))
        PH_LOG(PaneHost, diag::kError) << L"SetLayeredWindowAttributes dwErr=" << GetLastError();
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, kSwpShowInPlace);
}

HRESULT CNvWinDlg::OnHtmlMouseDownTitle()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnHtmlMouseDownTitle");
    if (HWND frame = FrameWindow()) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // This makes the system run its move loop on the frame as if its caption had been pressed.
        // The screen coordinates are packed x low, y high; masking keeps a negative x of -10 as
        // 0xFFF6.
        SendMessageW(frame, WM_NCLBUTTONDOWN, HTCAPTION,
                     static_cast<LPARAM>((cursor.x & 0xFFFF) | ((cursor.y & 0xFFFF) << 16)));
    }
    return S_OK;
}

void CNvWinDlg::OnDropFiles(HDROP hDrop)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnDropFiles");
    // The script is built from the drop before DragFinish releases the drop handle, then handed in
    // and run at once.
    RunHandedScript(MakeDropCallbackScript(kDHTMLDlgDropCallback, hDrop));
    DragFinish(hDrop);
}

void CNvWinDlg::OnCancel()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnCancel");
    m_bClosing = true;
    // The dialog is hidden first, so the page is not seen while popups close.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, kSwpHideInPlace);
    // Every popup closes before its opener, the innermost first. Each runs its modal loop inside the one
    // opened before it, so all of them have to be told: a loop ends only once the loops inside it have.
    std::vector<InvisibleMainDlg*> vecPopups = m_vecOpenPopups;
    for (auto it = vecPopups.rbegin(); it != vecPopups.rend(); ++it) {
        // A popup already listed but not yet a window (its DoModal has not created it) has no
        // handle and is skipped.
        if ((*it)->Handle())
            SendMessageW((*it)->Handle(), WM_COMMAND, IDCANCEL, 0);
    }
    os::ui::HtmlDialog::OnCancel();
}

// ---- modal popups ----

LRESULT CNvWinDlg::OnCreateModelDialog(WPARAM wParam)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnCreateModelDialog");
    // Only a record this dialog posted and still holds is taken.
    auto found = std::find_if(m_vecPopupRequests.begin(), m_vecPopupRequests.end(),
                              [wParam](const auto& held) { return reinterpret_cast<WPARAM>(held.get()) == wParam; });
    if (found == m_vecPopupRequests.end())
        return 0;
    // The record leaves the list before any early return, so it is freed when this handler
    // returns, including when the dialog is closing.
    std::unique_ptr<PopupRequest> request = std::move(*found);
    m_vecPopupRequests.erase(found);
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strUrlPath", request->strUrlPath)
                                   << diag::Pair(L"strUserdata", request->strUserdata);
    if (m_bClosing) {
        PH_LOG(PaneHost, diag::kWarning) << L"popup request dropped: the window is closing"
                                         << diag::Pair(L"strUrlPath", request->strUrlPath);
        return 0;
    }

    JsonWrapper jsonCommand;
    // No taskbar button of its own.
    jsonCommand[ID_DATA_UIFRMWRK_REMOVE_STYLES] = static_cast<std::uint32_t>(WS_EX_APPWINDOW);
    jsonCommand[ID_DATA_UIFRMWRK_POSITION] = ID_VALUE_UIFRMWRK_CENTER;
    jsonCommand[ID_DATA_UIFRMWRK_URI] = request->strUrlPath;
    JsonWrapper jsonUserData;
    if (!request->strUserdata.empty() && ORSA_FAILED(jsonUserData.Parse(request->strUserdata)))
        PH_LOG(PaneHost, diag::kWarning) << L"the popup's user data is not JSON; the popup gets none"
                                         << diag::Pair(L"strUserdata", request->strUserdata);
    jsonCommand[ID_DATA_UIFRMWRK_USERDATA] = jsonUserData;

    auto popup = std::make_unique<InvisibleMainDlg>();
    popup->SetWindowCommand(jsonCommand);
    popup->SetStartURI(request->strUrlPath);
    popup->SetPageData(jsonCommand.ToJsonString());

    // A page that opens a second popup while its first is open gets it inside the first one's modal loop; each
    // stays in the list until its own loop has ended, so closing reaches all of them.
    m_vecOpenPopups.push_back(popup.get());
    m_pPopupMainDlg = popup.get();
    m_pPopupWinDlg = &popup->GetHtmlDialog();
    // With lParam 0, OnActivate tells the page it became inactive once a message loop dispatches
    // this.
    PostMessageW(Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    // Owned by this dialog, whatever window was active last: the popup's page posts to the page that opened it.
    INT_PTR nResult = popup->DoModal(Handle());
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"nResult", static_cast<std::int64_t>(nResult));
    // For example, with popups A then B open, when B ends the list is [A] and both pointers name A
    // again. When A ends they become null.
    m_vecOpenPopups.erase(std::find(m_vecOpenPopups.begin(), m_vecOpenPopups.end(), popup.get()));
    m_pPopupMainDlg = m_vecOpenPopups.empty() ? nullptr : m_vecOpenPopups.back();
    m_pPopupWinDlg = m_pPopupMainDlg ? &m_pPopupMainDlg->GetHtmlDialog() : nullptr;
    // The popup object is destroyed only after it has left the list.
    popup.reset();
    return 0;
}

void CNvWinDlg::extOpenNewPage(const std::wstring& strURL, const std::wstring& strUserdata)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extOpenNewPage");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strURL", strURL) << diag::Pair(L"strUserdata", strUserdata);
    if (m_bClosing) {
        PH_LOG(PaneHost, diag::kWarning) << L"popup request dropped: the window is closing"
                                         << diag::Pair(L"strUrlPath", strURL);
        return;
    }
    // The dialog keeps the record until its handler takes it, so a request the window never handles (it
    // closed first) goes with the dialog.
    m_vecPopupRequests.push_back(std::make_unique<PopupRequest>(PopupRequest{strURL, strUserdata}));
    // The record's address is the message's wParam; OnCreateModelDialog finds the record by it.
    if (!PostMessageW(Handle(), WM_NVWINDLG_OPENPOPUP, reinterpret_cast<WPARAM>(m_vecPopupRequests.back().get()), 0)) {
        PH_LOG(PaneHost, diag::kError) << L"CDHtmlDialog::PostMessageW GetLastErr=" << GetLastError();
        // If the post fails, no message will ever claim the record, so it is removed at once.
        m_vecPopupRequests.pop_back();
    }
}
