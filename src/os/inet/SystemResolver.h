// SystemResolver: the resolver callback table the system's own proxy look-ups hand to the PAC engine, over the
// machine's name resolution (IPv4 only, as the callbacks speak dotted IPv4 text).
#pragma once

#include "os/jsproxy/AutoProxy.h"

namespace os::inet {

const AutoProxyHelperFunctions* SystemResolver();

} // namespace os::inet
