// ProxyList: a WinHTTP named proxy list ("proxy:8080; https=secure:443; DIRECT") and the proxies it gives for
// one URL scheme, in the order they are tried.
#pragma once

#include <string>
#include <vector>

namespace os::inet {

class ProxyList {
public:
    // An empty string in a route means "connect directly".
    using Route = std::vector<std::string>;

    // Entries are separated by ';' or blanks: "[<scheme>=][http://]host[:port]" or "DIRECT". Entries that name
    // no host are dropped. A port-less proxy gets port 80.
    static ProxyList Parse(const std::string& text);

    bool Empty() const { return m_entries.empty(); }
    // The entries that apply to `scheme` ("http" or "https"), in list order; entries without a scheme apply to
    // every scheme.
    Route For(const std::string& scheme) const;

private:
    struct Entry {
        std::string scheme; // empty: any
        std::string proxy;  // host:port, empty for DIRECT
    };
    std::vector<Entry> m_entries;
};

// True when `host` matches the bypass list: "<local>" matches names without a dot, other entries are
// patterns with '*' compared without regard to case. Entries are separated by ';' or blanks.
bool HostIsBypassed(const std::string& host, const std::string& bypassList);

} // namespace os::inet
