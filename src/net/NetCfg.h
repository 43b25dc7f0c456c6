// NetCfg: whether a URL can be reached with the current user's proxy settings, following at most one redirect
// by hand.
#pragma once

namespace CorvaneUtility::NetCfg {

bool IsConnectionAvailable(const wchar_t* szUrl, int nTimeoutSeconds);

} // namespace CorvaneUtility::NetCfg
