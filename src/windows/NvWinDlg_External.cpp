// The `window.external` table of CNvWinDlg (every method in its fixed order, so each id is its position), and
// the methods for the page, its identity and data, and popups.

#include "windows/NvWinDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "server/NvHttpServer.h"
#include "windows/NvWindowMessages.h"

using diag::module::PaneHost;
using os::ui::Variant;

namespace {

// What a method that is not available yet gives back: the failure value of its result type.
Variant Unavailable(const wchar_t* name, VARTYPE result)
{
    // Logged at warning level on every call, so page code that keeps calling a method that is not
    // available yet shows up in the log each time.
    PH_LOG(PaneHost, diag::kWarning) << L"CNvWinDlg::" << name << L" is not available in this version.";
    // The failure value follows the declared result type. For example, extOpenStandardIE declares
    // VT_BOOL and gets false, and extGetFolderFromTree declares VT_BSTR and gets an empty string.
    // VT_EMPTY and any other type get a default Variant.
    switch (result) {
    case VT_BSTR:
        return Variant::String(L"");
    case VT_I4:
        return Variant::Int(0);
    case VT_BOOL:
        return Variant::Bool(false);
    default:
        return Variant();
    }
}

} // namespace

// Each Add or later call takes the next slot, and the trailing comment numbers track those slots.
// Inserting, removing or reordering a call shifts the id of every entry after it, so new methods
// belong at the end.
void CNvWinDlg::BuildExternalTable()
{
    using Args = std::vector<Variant>;
    // Both helpers index the argument vector without checks. Each lambda that uses them reads only
    // the indices its own Add call declares, such as 0 and 1 for extOpenNewPage's {VT_BSTR,
    // VT_BSTR}.
    auto str = [](const Args& a, std::size_t i) { return a[i].AsString(); };
    auto num = [](const Args& a, std::size_t i) { return a[i].AsInt(); };
    // Methods that later work brings; the table keeps their names, types and ids.
    auto later = [this](const wchar_t* name, std::vector<VARTYPE> parameters, VARTYPE result) {
        // The stub captures name and result by value. Every caller passes a string literal, so the
        // name pointer stays valid for as long as the table lives.
        m_external.Add(name, std::move(parameters), result, [name, result](const Args&) { return Unavailable(name, result); });
    };

    // Methods declared VT_EMPTY return a default Variant from their lambda, so the page receives
    // no value.
    m_external.Add(L"extClose", {}, VT_EMPTY, [this](const Args&) { extClose(); return Variant(); });                  // 1
    m_external.Add(L"extGetCurrentID", {}, VT_BSTR, [this](const Args&) { return Variant::String(extGetCurrentID()); }); // 2
    m_external.Add(L"extOpenNewPage", {VT_BSTR, VT_BSTR}, VT_EMPTY, [this, str](const Args& a) {                       // 3
        extOpenNewPage(str(a, 0), str(a, 1));
        return Variant();
    });
    // A later entry still declares its parameter and result types, so its slot and signature stay
    // fixed until a real method replaces the stub in the same position.
    later(L"extChangeBgImg", {VT_BSTR, VT_I4}, VT_EMPTY);                                                                // 4
    later(L"extShowMinimizedWindow", {}, VT_EMPTY);                                                                      // 5
    m_external.Add(L"extGetFullURL", {VT_BSTR}, VT_BSTR,                                                                  // 6
                   [this, str](const Args& a) { return Variant::String(extGetFullURL(str(a, 0))); });
    m_external.Add(L"extGetFullLocalURL", {VT_BSTR}, VT_BSTR,                                                             // 7
                   [this, str](const Args& a) { return Variant::String(extGetFullLocalURL(str(a, 0))); });
    m_external.Add(L"extSetTaskBarName", {VT_BSTR}, VT_EMPTY, [this, str](const Args& a) {                              // 8
        extSetTaskBarName(str(a, 0));
        return Variant();
    });
    later(L"extOpenFileChooser", {VT_BSTR}, VT_BSTR);                                                                    // 9
    m_external.Add(L"extSetWindowPos", {VT_I4, VT_I4}, VT_EMPTY, [this, num](const Args& a) {                           // 10
        extSetWindowPos(num(a, 0), num(a, 1));
        return Variant();
    });
    m_external.Add(L"extShowWindow", {VT_I4}, VT_EMPTY, [this, num](const Args& a) {                                    // 11
        extShowWindow(num(a, 0));
        return Variant();
    });
    m_external.Add(L"extGetTopLeftPos", {}, VT_BSTR, [this](const Args&) { return Variant::String(extGetTopLeftPos()); }); // 12
    m_external.Add(L"extSetWindowSize", {VT_I4, VT_I4}, VT_EMPTY, [this, num](const Args& a) {                          // 13
        extSetWindowSize(num(a, 0), num(a, 1));
        return Variant();
    });
    later(L"extOpenThreadDialog", {VT_BSTR}, VT_EMPTY);                                                                  // 14
    m_external.Add(L"extCenterWindow", {}, VT_EMPTY, [this](const Args&) { extCenterWindow(); return Variant(); });     // 15
    later(L"extSideShow", {VT_I4, VT_BSTR}, VT_EMPTY);                                                                   // 16
    later(L"extUpdateMainUIImg", {VT_BSTR, VT_BSTR}, VT_EMPTY);                                                          // 17
    later(L"extMoveToRightBottom", {}, VT_EMPTY);                                                                        // 18
    later(L"extOpenStandardIE", {VT_BSTR}, VT_BOOL);                                                                     // 19
    // extIsMainUIHidden returns 1 when the dialog is not visible and 0 when it is, which reaches
    // the page as a VT_I4.
    m_external.Add(L"extIsMainUIHidden", {}, VT_I4, [this](const Args&) { return Variant::Int(extIsMainUIHidden()); }); // 20
    later(L"extTrace", {VT_BSTR}, VT_EMPTY);                                                                             // 21
    later(L"extMessageBox", {VT_BSTR, VT_BSTR, VT_I4}, VT_I4);                                                           // 22
    later(L"extCheckBasicNetworkConnection", {}, VT_BOOL);                                                               // 23
    later(L"extCheckUrlConnection", {VT_BSTR}, VT_BOOL);                                                                 // 24
    later(L"extCheckUrlConnectionWithTimeout", {VT_BSTR, VT_I4}, VT_BOOL);                                               // 25
    later(L"extGetFolderFromTree", {}, VT_BSTR);                                                                         // 26
    later(L"extCreateTreeFolder", {VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR}, VT_EMPTY);                                      // 27
    later(L"extOpenNamedWindow", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_BOOL);                                                  // 28
    later(L"extLogInfo", {VT_BSTR, VT_BSTR}, VT_EMPTY);                                                                  // 29
    later(L"extLogWarning", {VT_BSTR, VT_BSTR}, VT_EMPTY);                                                               // 30
    later(L"extLogEvent", {VT_BSTR, VT_BSTR}, VT_EMPTY);                                                                 // 31
    later(L"extLogError", {VT_BSTR, VT_BSTR}, VT_EMPTY);                                                                 // 32
    m_external.Add(L"extSetLastResult", {VT_I4}, VT_EMPTY, [this, num](const Args& a) {                                 // 33
        extSetLastResult(num(a, 0));
        return Variant();
    });
    later(L"extCreateMutex", {VT_BSTR}, VT_BOOL);                                                                        // 34
    m_external.Add(L"extPeekUserdata", {}, VT_BSTR, [this](const Args&) { return Variant::String(extPeekUserdata()); }); // 35
    m_external.Add(L"extChangePage", {VT_BSTR, VT_BSTR}, VT_EMPTY, [this, str](const Args& a) {                         // 36
        extChangePage(str(a, 0), str(a, 1));
        return Variant();
    });
    later(L"extHideFolderTree", {}, VT_EMPTY);                                                                           // 37
    // The nine string parameters are built with a counted vector rather than an initializer list
    // of nine VT_BSTR entries.
    later(L"extShowFullScreen", std::vector<VARTYPE>(9, VT_BSTR), VT_EMPTY);                                             // 38
    later(L"extSetTopMost", {}, VT_EMPTY);                                                                               // 39
    later(L"extFastCall", {VT_BSTR, VT_BSTR}, VT_BSTR);                                                                  // 40
    later(L"extEnableTaskBarUI", {VT_BOOL}, VT_BOOL);                                                                    // 41
    later(L"extQueryTaskBarUI", {}, VT_BOOL);                                                                            // 42
    m_external.Add(L"extForceForegroundWindow", {}, VT_EMPTY, [this](const Args&) {                                     // 43
        extForceForegroundWindow();
        return Variant();
    });
    // The string argument is copied into a local so its address can be passed to
    // extPostDataToParentWindow. Through this path that pointer is never null. The ORSA_STATUS
    // result is cast to LONG so the page receives it as VT_I4.
    m_external.Add(L"extPostDataToParentWindow", {VT_BSTR}, VT_I4, [this](const Args& a) {                             // 44
        const std::wstring text = a[0].AsString();
        return Variant::Int(static_cast<LONG>(extPostDataToParentWindow(&text)));
    });
    later(L"extSetMinInfo", {VT_I4, VT_I4}, VT_EMPTY);                                                                   // 45
    later(L"extGetDateFormat", {VT_I4, VT_I4, VT_BSTR}, VT_BSTR);                                                        // 46
    later(L"extGetTimeFormat", {VT_I4, VT_I4, VT_BSTR}, VT_BSTR);                                                        // 47
}

// ---- page, identity and data ----

void CNvWinDlg::extClose()
{
    // Posting rather than sending lets this call return to the page's script before the main
    // window starts closing. Without a main window nothing happens.
    PH_TRACE(PaneHost, L"CNvWinDlg::extClose");
    if (HWND main = MainWindow())
        PostMessageW(main, WM_CLOSE, 0, 0);
}

std::wstring CNvWinDlg::extGetCurrentID()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extGetCurrentID");
    // The GUID is a static member of the HTTP server, so every CNvWinDlg returns the same value.
    return CNvHttpServer::m_wstrGUID;
}

std::wstring CNvWinDlg::extGetFullURL(const std::wstring& strPath)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extGetFullURL");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strPath", strPath);
    // The three parts are joined with no separator. The path therefore lands directly after
    // m_strCurrentFolder, and any slash between them must already be in one of the strings.
    return CNvHttpServer::m_wstrServerURL + m_strCurrentFolder + strPath;
}

std::wstring CNvWinDlg::extGetFullLocalURL(const std::wstring& strPath)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extGetFullLocalURL");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strPath", strPath);
    // A plain prefix join as well: the result is m_strLocalBase followed by strPath exactly as
    // given.
    return m_strLocalBase + strPath;
}

void CNvWinDlg::extSetLastResult(LONG lResult)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extSetLastResult");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"lResult", lResult);
    // The value is only stored here; nothing in this method reports it anywhere.
    m_lLastResult = lResult;
}

std::wstring CNvWinDlg::extPeekUserdata()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extPeekUserdata");
    // Returns the JSON that the last extChangePage stored, or whatever m_wstrPageData held before
    // any change of page.
    return m_wstrPageData;
}

void CNvWinDlg::extChangePage(const std::wstring& strURI, const std::wstring& strUserdata)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extChangePage");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strURI", strURI) << diag::Pair(L"strUserdata", strUserdata);
    // An empty strUserdata skips parsing and leaves jsonUserData at its default. A failed parse
    // only logs a warning, and the change of page still goes ahead.
    JsonWrapper jsonUserData;
    if (!strUserdata.empty() && ORSA_FAILED(jsonUserData.Parse(strUserdata)))
        PH_LOG(PaneHost, diag::kWarning) << L"strUserdata is not a valid JSON string; the page gets none";
    // The new URI is stored first because ConvertNavigatePath takes no argument and builds the URL
    // to load from the dialog's state.
    m_strURI = strURI;
    std::wstring strURL = ConvertNavigatePath();
    // Without a window command, the page data keeps its old value, yet the navigation below still
    // happens.
    if (m_pWindowCommand) {
        (*m_pWindowCommand)[ID_DATA_UIFRMWRK_URI] = strURL;
        (*m_pWindowCommand)[ID_DATA_UIFRMWRK_USERDATA] = jsonUserData;
        // The page data is refreshed before navigating, so a call to extPeekUserdata from the next
        // page returns the new URL and userdata.
        m_wstrPageData = m_pWindowCommand->ToJsonString();
    }
    // A failed navigation is only logged. The URI and page data have already changed by this point
    // and are not restored.
    HRESULT hr = Navigate(strURL, kNvWinDlgNavigateFlags);
    if (FAILED(hr))
        PH_LOG(PaneHost, diag::kError) << L"Navigate HRESULT=" << static_cast<std::uint32_t>(hr);
}

ORSA_STATUS CNvWinDlg::extPostDataToParentWindow(const std::wstring* pbstrJsonData)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::extPostDataToParentWindow");
    // The external table always passes a local's address, so this branch is reached only by other
    // callers.
    if (!pbstrJsonData) {
        PH_LOG(PaneHost, diag::kError) << L"bstrJsonData is NULL";
        return ORSA_E_INVALID_ARG;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"bstrJsonData", *pbstrJsonData);

    // Frame, main window, then the main window's owner: the opener's HTML dialog for a popup.
    HWND hwnd = Handle();
    // Each step climbs one parent, and the loop stops early once one is null. A chain shorter than
    // three windows therefore ends with hwnd null, and the call returns ORSA_E_NO_TARGET_WINDOW.
    for (int level = 0; level < 3 && hwnd; ++level)
        hwnd = GetParent(hwnd);
    // The cast accepts only a window that is a CNvWinDlg. A window of any other class at that
    // level counts as no target.
    auto* pOpener = hwnd ? dynamic_cast<CNvWinDlg*>(os::ui::Window::FromHandle(hwnd)) : nullptr;
    if (!pOpener) {
        PH_LOG(PaneHost, diag::kError) << L"parent window doesn't exist";
        return ORSA_E_NO_TARGET_WINDOW;
    }

    JsonWrapper jsonData;
    ORSA_STATUS nRet = jsonData.Parse(*pbstrJsonData);
    if (ORSA_FAILED(nRet)) {
        PH_LOG(PaneHost, diag::kError) << L"bstrJsonData is not a valid JSON string, nRet=" << nRet;
        return ORSA_E_INVALID_ARG;
    }

    // The event script is queued in the opener before the message is posted, so the opener's
    // handler finds it there. The returned id is what lets it be withdrawn if posting fails.
    std::uint64_t id = pOpener->HandScript(MakePageEventScript(L"CV_CHILD_POSTDATA", jsonData.ToJsonString()));
    // The message goes to the opener's window, so the script runs later on that window's thread.
    // ORSA_SUCCESS therefore means the script was queued and the message posted, not that it has
    // run.
    if (!PostMessageW(hwnd, WM_NVWINDLG_RUNSCRIPT, 0, 0)) {
        DWORD dwErr = GetLastError();
        // Nothing will run it: the opener does not keep it.
        pOpener->WithdrawScript(id);
        PH_LOG(PaneHost, diag::kError) << L"PostMessage failed, GetLastError=" << dwErr;
        return ORSA_E_FAIL;
    }
    return ORSA_SUCCESS;
}
