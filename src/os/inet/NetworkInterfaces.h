// NetworkInterfaces: the machine's network interfaces as the connected state sees them.
#pragma once

#include <string>
#include <vector>

namespace os::inet {

struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false; // an IPv4 or IPv6 address that is not link-local
};

class NetworkInterfaces {
public:
    // From the kernel (getifaddrs); empty when the list cannot be read.
    static std::vector<NetworkInterface> List();
    // True when some interface other than loopback is up, running and has an address.
    static bool AnyConnected(const std::vector<NetworkInterface>& interfaces);
};

} // namespace os::inet
