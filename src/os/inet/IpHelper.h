// IpHelper: the IPv4 route table (GetIpForwardTable) from the kernel's /proc/net/route.
#pragma once

#include "os/Win32Types.h"

#include <string>
#include <vector>

using PULONG = ULONG*;

// Addresses are in network byte order, as Windows keeps them.
struct MIB_IPFORWARDROW {
    DWORD dwForwardDest;
    DWORD dwForwardMask;
    DWORD dwForwardPolicy;
    DWORD dwForwardNextHop;
    DWORD dwForwardIfIndex;
    DWORD dwForwardType;   // 3 direct (no gateway), 4 indirect
    DWORD dwForwardProto;  // 3 static
    DWORD dwForwardAge;
    DWORD dwForwardNextHopAS;
    DWORD dwForwardMetric1;
    DWORD dwForwardMetric2;
    DWORD dwForwardMetric3;
    DWORD dwForwardMetric4;
    DWORD dwForwardMetric5;
};
using PMIB_IPFORWARDROW = MIB_IPFORWARDROW*;

struct MIB_IPFORWARDTABLE {
    DWORD dwNumEntries;
    MIB_IPFORWARDROW table[1];
};
using PMIB_IPFORWARDTABLE = MIB_IPFORWARDTABLE*;

// NO_ERROR (0); ERROR_INSUFFICIENT_BUFFER with the size needed in *size; ERROR_INVALID_PARAMETER without
// `size`; ERROR_NOT_SUPPORTED when the kernel's table cannot be read. `order` sorts by destination.
DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order);

namespace os::inet {

// The rows of /proc/net/route text (its header line is skipped); lines that do not parse are left out.
std::vector<MIB_IPFORWARDROW> ParseRouteTable(const std::string& text);

} // namespace os::inet
