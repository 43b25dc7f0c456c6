// ProxyCfg: one HEAD request to a URL through the proxy the user's settings choose, and whether its answer
// counts as reachable.
#pragma once

#include <string>

namespace CorvaneUtility::ProxyCfg {

// True when the request got an acceptable answer (below 500; a 302 only when its Location could be read, which
// then lands in `wstrRedirectUrl`). With `bAutoRedir` false redirects are not followed by WinHTTP.
bool CheckConnection(const wchar_t* szUrl, bool bAutoRedir, int nTimeoutSeconds, std::wstring& wstrRedirectUrl);

} // namespace CorvaneUtility::ProxyCfg
