// PacHelpers: the native functions a PAC script calls (isInNet, dnsResolve, shExpMatch, ...), installed on the
// global object of a script heap and answered through the host's resolver callbacks.
#pragma once

#include "os/jsproxy/AutoProxy.h"

#include "duktape.h"

#include <optional>
#include <string>

namespace os::jsproxy {

// Installs every helper on the global object of `ctx`. The helpers find the host's callbacks through
// `resolver`, which must outlive the heap; a null table (or null entries) makes resolution fail.
void InstallPacHelpers(duk_context* ctx, const AutoProxyHelperFunctions* const* resolver);

// The numeric IPv4 address of a host through the callbacks (the host itself when it is numeric already).
std::optional<std::string> ResolveThrough(const AutoProxyHelperFunctions* resolver, const std::string& host);

// True when `address` lies in the network "prefix/length" (IPv4 or IPv6).
bool AddressInPrefix(const std::string& address, const std::string& prefix);

} // namespace os::jsproxy
