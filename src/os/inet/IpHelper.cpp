/*
 * Builds the IPv4 route table from /proc/net/route. ParseRouteTable turns the text into rows, and
 * GetIpForwardTable optionally sorts them and copies them out. A null or too-small buffer gets the
 * needed size back instead of rows.
 */
#include "os/inet/IpHelper.h"

#include "os/kernel/LastError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sstream>

namespace os::inet {

std::vector<MIB_IPFORWARDROW> ParseRouteTable(const std::string& text)
{
    constexpr unsigned kGateway = 0x0002; // RTF_GATEWAY
    std::vector<MIB_IPFORWARDROW> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        // Only the first eight columns are read, and a line with fewer of them is skipped.
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        // stoul throws on a field that is not a number or is out of range; that line is dropped
        // instead of failing the whole table.
        try {
            MIB_IPFORWARDROW row{};
            // The kernel prints each address as the 32-bit value it stores, which is already in network order.
            row.dwForwardDest = static_cast<DWORD>(std::stoul(destination, nullptr, 16));
            row.dwForwardNextHop = static_cast<DWORD>(std::stoul(gateway, nullptr, 16));
            row.dwForwardMask = static_cast<DWORD>(std::stoul(mask, nullptr, 16));
            unsigned routeFlags = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
            // Flags 0x0003 (up and gateway) give type 4; flags 0x0001 give type 3.
            row.dwForwardType = (routeFlags & kGateway) ? 4 : 3;
            row.dwForwardProto = 3;
            row.dwForwardMetric1 = static_cast<DWORD>(std::stoul(metric));
            // This yields 0 when no interface has that name any more.
            row.dwForwardIfIndex = if_nametoindex(iface.c_str());
            rows.push_back(row);
        } catch (const std::exception&) {
            continue;
        }
    }
    return rows;
}

} // namespace os::inet

DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    std::ifstream file("/proc/net/route");
    if (!file)
        return ERROR_NOT_SUPPORTED;
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<MIB_IPFORWARDROW> rows = os::inet::ParseRouteTable(text.str());
    if (order) {
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPFORWARDROW& a, const MIB_IPFORWARDROW& b) {
            return ntohl(a.dwForwardDest) < ntohl(b.dwForwardDest);
        });
    }
    // The struct already holds one row, so even an empty table reserves room for one. Three rows
    // need 4 + 3 * 56 = 172 bytes.
    ULONG needed = static_cast<ULONG>(offsetof(MIB_IPFORWARDTABLE, table) +
                                      std::max<std::size_t>(rows.size(), 1) * sizeof(MIB_IPFORWARDROW));
    if (!table || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty())
        std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPFORWARDROW));
    return ERROR_SUCCESS;
}
