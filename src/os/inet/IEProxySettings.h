// IEProxySettings: where the current user's browser proxy settings live in the registry, read by
// WinHttpGetIEProxyConfigForCurrentUser.
//
// HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings":
//   ProxyEnable    REG_DWORD  non-zero: ProxyServer is in force
//   ProxyServer    REG_SZ     "host:port" or a per-scheme list ("http=a:80;https=b:443")
//   ProxyOverride  REG_SZ     the bypass list ("<local>;*.corp")
//   AutoConfigURL  REG_SZ     the PAC script's URL (http, https or file)
//   AutoDetect     REG_DWORD  non-zero: detect the proxy automatically
// A missing key or value reads as not set. A registry that cannot be read fails with its error code.
#pragma once

namespace os::inet {

inline constexpr const wchar_t* kInternetSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

} // namespace os::inet
