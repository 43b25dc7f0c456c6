/*
 * Backs FakeResolver with callbacks over a fixed name map and the fixed local address 10.1.9.9.
 * ResolveHostName bumps a file-level counter that ResolveCalls reads and ResetResolveCalls zeroes.
 * IsResolvable goes through ResolveHostName, so its calls are counted too.
 */
#include "FakeResolver.h"

#include "os/kernel/LastError.h"

#include <arpa/inet.h>
#include <cstring>
#include <map>

namespace jsproxytest {
namespace {

int g_resolveCalls = 0;

const std::map<std::string, std::string>& Names()
{
    static const std::map<std::string, std::string> names = {
        {"intranet.corp", "10.1.2.3"},
        {"web.example", "192.0.2.10"},
    };
    return names;
}

DWORD Copy(const std::string& text, LPSTR out, LPDWORD size)
{
    if (*size < text.size() + 1) {
        *size = static_cast<DWORD>(text.size() + 1);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return ERROR_SUCCESS;
}

DWORD ResolveHostName(LPSTR host, LPSTR out, LPDWORD size)
{
    // The call is counted before the numeric check, so a dotted IPv4 host that reaches this
    // function still shows in ResolveCalls.
    ++g_resolveCalls;
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1)
        return Copy(host, out, size);
    auto found = Names().find(host);
    if (found == Names().end())
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    return Copy(found->second, out, size);
}

BOOL IsResolvable(LPSTR host)
{
    char buffer[64];
    DWORD size = sizeof buffer;
    return ResolveHostName(host, buffer, &size) == ERROR_SUCCESS;
}

DWORD GetIPAddress(LPSTR out, LPDWORD size)
{
    return Copy("10.1.9.9", out, size);
}

BOOL IsInNet(LPSTR address, LPSTR pattern, LPSTR mask)
{
    in_addr a{}, p{}, m{};
    if (inet_pton(AF_INET, address, &a) != 1 || inet_pton(AF_INET, pattern, &p) != 1 ||
        inet_pton(AF_INET, mask, &m) != 1)
        return FALSE;
    return (a.s_addr & m.s_addr) == p.s_addr;
}

const AutoProxyHelperVtbl kTable = {IsResolvable, GetIPAddress, ResolveHostName, IsInNet};
const AutoProxyHelperFunctions kFunctions = {&kTable};

} // namespace

const AutoProxyHelperFunctions* FakeResolver()
{
    return &kFunctions;
}

int ResolveCalls()
{
    return g_resolveCalls;
}

void ResetResolveCalls()
{
    g_resolveCalls = 0;
}

} // namespace jsproxytest
