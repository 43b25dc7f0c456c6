// The script queue of CNvWinDlg: scripts wait while a page loads or is about to, and while the page shown is not
// one of the user interface, and run in the order they were queued.

#include "windows/NvWinDlg.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/user/WinUser.h"

#include <vector>

using diag::module::PaneHost;

bool CNvWinDlg::PageTakesScripts()
{
    // A navigation asked for and not yet begun leaves the flag set; the page host knows it is coming.
    const bool bNavigating = Browser() && Browser()->Busy();
    if (!m_bPageReady || bNavigating) {
        PH_LOG(PaneHost, diag::kWarning) << L"rejects to execute JavaScript while page initialization.";
        return false;
    }
    if (!ShowsTrustedPage()) {
        PH_LOG(PaneHost, diag::kWarning) << L"scripts wait for a page of the user interface"
                                         << diag::Pair(L"strURL", LocationURL());
        return false;
    }
    return true;
}

HRESULT CNvWinDlg::execScript(const std::wstring& wstrScript, os::ui::Variant* pVarRet, const std::wstring&)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::execScript");
    std::lock_guard<RecursiveLock> guard(m_mtxScripts);
    m_queScripts.emplace_back(wstrScript, L"JavaScript");
    if (!PageTakesScripts())
        return S_OK;
    return ExecuteQueuedScripts(pVarRet);
}

HRESULT CNvWinDlg::ExecuteQueuedScripts(os::ui::Variant* pVarRet)
{
    PH_TRACE(PaneHost, L"CNvWinDlg::ExecuteQueuedScripts");
    constexpr HRESULT kNothingRun = static_cast<HRESULT>(0xFFFFFFFFu);
    if (!HasDocument()) {
        PH_LOG(PaneHost, diag::kError) << L"m_spHtmlDoc is NULL.";
        return kNothingRun;
    }
    if (m_queScripts.empty() || !PageTakesScripts())
        return kNothingRun;

    os::ui::Variant varLocal;
    os::ui::Variant* pResult = pVarRet ? pVarRet : &varLocal;
    HRESULT hr = kNothingRun;
    // A script may queue another one through window.external while this loop runs (the lock is recursive);
    // it runs in this same drain.
    while (!m_queScripts.empty()) {
        std::pair<std::wstring, std::wstring> entry = std::move(m_queScripts.front());
        m_queScripts.pop_front();
        PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrScript.c_str()", entry.first);
        *pResult = os::ui::Variant();
        hr = ExecScript(entry.first, pResult);
        if (hr == E_PENDING) {
            // The page went away under the script (its own navigation): the rest waits for the next document.
            PH_LOG(PaneHost, diag::kError) << L"spWindow is NULL.";
            return kNothingRun;
        }
        if (FAILED(hr))
            PH_LOG(PaneHost, diag::kError) << L"IHTMLWindow2::execScript HRESULT=" << static_cast<std::uint32_t>(hr);
        PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"pVarRet->vt", pResult->Type());
        // A script that started a navigation leaves the rest for the page that comes next.
        if (!m_queScripts.empty() && !PageTakesScripts())
            break;
    }
    if (!pVarRet)
        varLocal = os::ui::Variant();
    return hr;
}

std::uint64_t CNvWinDlg::HandScript(const std::wstring& wstrScript)
{
    std::lock_guard<RecursiveLock> guard(m_mtxScripts);
    std::uint64_t id = m_uiNextHandedId++;
    m_queHandedScripts.emplace_back(id, wstrScript);
    return id;
}

bool CNvWinDlg::WithdrawScript(std::uint64_t id)
{
    std::lock_guard<RecursiveLock> guard(m_mtxScripts);
    for (auto it = m_queHandedScripts.begin(); it != m_queHandedScripts.end(); ++it) {
        if (it->first == id) {
            m_queHandedScripts.erase(it);
            return true;
        }
    }
    return false;
}

LRESULT CNvWinDlg::OnExecScript()
{
    PH_TRACE(PaneHost, L"CNvWinDlg::OnExecScript");
    // Everything handed in so far; a script handed in while these run waits for its own message.
    std::deque<std::pair<std::uint64_t, std::wstring>> queHanded;
    {
        std::lock_guard<RecursiveLock> guard(m_mtxScripts);
        queHanded.swap(m_queHandedScripts);
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_bScript", !queHanded.empty());
    for (auto& [id, wstrScript] : queHanded) {
        PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"m_strScript", wstrScript);
        os::ui::Variant varRet;
        execScript(wstrScript, &varRet, L"JavaScript");
    }
    return 0;
}

void CNvWinDlg::RunHandedScript(const std::wstring& wstrScript)
{
    HandScript(wstrScript);
    OnExecScript();
}

std::wstring CNvWinDlg::MakeDropCallbackScript(const wchar_t* pszFunction, HDROP hDrop)
{
    JsonWrapper jsonFiles;
    std::uint32_t uiCount = 0;
    // Asked for file 0, 1, 2, ... until a name of length 0.
    for (UINT index = 0;; ++index) {
        UINT length = DragQueryFileW(hDrop, index, nullptr, 0);
        if (length == 0)
            break;
        std::vector<wchar_t> buffer(length + 1, L'\0');
        DragQueryFileW(hDrop, index, buffer.data(), length + 1);
        std::wstring wstrPath(buffer.data());
        PH_LOG(PaneHost, diag::kTrace) << L"DragDropFileName: " << wstrPath;
        jsonFiles[uiCount++] = wstrPath;
    }
    std::wstring wstrArray = uiCount ? jsonFiles.ToJsonString() : std::wstring(L"[]");
    return std::wstring(pszFunction) + L"(" + JsonForScript(wstrArray) + L");";
}
