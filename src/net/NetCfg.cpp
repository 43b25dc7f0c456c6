/*
 * Decides whether a URL can be reached. It first runs one check with WinHTTP following redirects.
 * If that fails, it runs one check without redirects, and when that answers with a Location it
 * checks the target once; that last result decides.
 */
#include "net/NetCfg.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "net/ProxyCfg.h"

#include <string>

using diag::module::PaneHost;

namespace CorvaneUtility::NetCfg {

bool IsConnectionAvailable(const wchar_t* szUrl, int nTimeoutSeconds)
{
    PH_TRACE(PaneHost, L"CorvaneUtility::NetCfg::IsConnectionAvailable");
    std::wstring wstrRedirect;
    if (ProxyCfg::CheckConnection(szUrl, true, nTimeoutSeconds, wstrRedirect))
        return true;

    bool bResult = ProxyCfg::CheckConnection(szUrl, false, nTimeoutSeconds, wstrRedirect);
    int nFollowed = 0;
    // nFollowed < 1 allows exactly one manual hop, so a redirect from the target is not followed.
    while (bResult && !wstrRedirect.empty() && nFollowed < 1) {
        std::wstring wstrTarget = wstrRedirect;
        bResult = ProxyCfg::CheckConnection(wstrTarget.c_str(), false, nTimeoutSeconds, wstrRedirect);
        ++nFollowed;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"nFollowed", nFollowed) << diag::Pair(L"bResult", bResult);
    return bResult;
}

} // namespace CorvaneUtility::NetCfg
