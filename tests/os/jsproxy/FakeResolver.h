// FakeResolver: a resolver callback table over a fixed name table, so that engine tests never ask a name server.
#pragma once

#include "os/jsproxy/AutoProxy.h"

#include <string>

namespace jsproxytest {

// Names: "intranet.corp" 10.1.2.3, "web.example" 192.0.2.10, "v6only.example" none; the local address is
// 10.1.9.9. IsInNet compares dotted IPv4 text under the mask.
const AutoProxyHelperFunctions* FakeResolver();
// How many times ResolveHostName was called since the last reset.
int ResolveCalls();
void ResetResolveCalls();

} // namespace jsproxytest
