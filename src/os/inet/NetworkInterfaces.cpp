/*
 * Lists interfaces by merging the getifaddrs entries, which come once per address, into one record
 * per name. AnyConnected then decides from those records whether some interface other than
 * loopback is up, running and has a usable address.
 */
#include "os/inet/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>

namespace os::inet {

std::vector<NetworkInterface> NetworkInterfaces::List()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::map<std::string, NetworkInterface> byName;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Flags are ORed across all entries of the same name, and the std::map hands the records
        // back sorted by name.
        NetworkInterface& item = byName[entry->ifa_name];
        item.name = entry->ifa_name;
        item.up = item.up || (entry->ifa_flags & IFF_UP);
        item.running = item.running || (entry->ifa_flags & IFF_RUNNING);
        item.loopback = item.loopback || (entry->ifa_flags & IFF_LOOPBACK);
        // An entry without an address still adds its flags.
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            item.hasAddress = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr))
                item.hasAddress = true;
        }
    }
    freeifaddrs(list);
    std::vector<NetworkInterface> interfaces;
    for (auto& [name, item] : byName)
        interfaces.push_back(item);
    return interfaces;
}

bool NetworkInterfaces::AnyConnected(const std::vector<NetworkInterface>& interfaces)
{
    for (const NetworkInterface& item : interfaces) {
        if (item.up && item.running && !item.loopback && item.hasAddress)
            return true;
    }
    return false;
}

} // namespace os::inet
