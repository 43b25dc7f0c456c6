// PacProxyLookup: turns the text a PAC script answers ("PROXY a:1; PROXY b:2; DIRECT") into a WinHTTP access
// type and proxy list, and finds the script of automatic detection.
#pragma once

#include "os/Win32Types.h"

#include <string>

namespace os::inet {

struct PacAnswer {
    DWORD accessType = 0; // WINHTTP_ACCESS_TYPE_NO_PROXY or WINHTTP_ACCESS_TYPE_NAMED_PROXY
    std::string proxies;  // "a:1;b:2", with "DIRECT" last when the script allows falling back to it
};

// PROXY, HTTP and HTTPS entries name proxies; DIRECT ends the list; SOCKS entries and anything unknown are
// skipped. No proxy before a DIRECT (or none at all) means no proxy.
PacAnswer InterpretPacAnswer(const std::string& answer);

// The URL automatic detection tries: $PANEHOST_WPAD_URL when set, else "http://wpad.<domain>/wpad.dat" with
// the domain of /etc/resolv.conf; empty when there is none.
std::string DetectedScriptUrl();

} // namespace os::inet
