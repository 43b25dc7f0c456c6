// libFuzzer harness for PAC evaluation: the input is a script, loaded and asked for two URLs through a resolver
// that answers from a fixed table. Scripts that never end are stopped by the engine's time limit.
#include "os/jsproxy/PacEngine.h"
#include "os/jsproxy/ShellExpression.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

DWORD Copy(const char* text, LPSTR out, LPDWORD size)
{
    DWORD needed = static_cast<DWORD>(std::strlen(text) + 1);
    if (!out || *size < needed) {
        *size = needed;
        return 122;
    }
    std::memcpy(out, text, needed);
    return 0;
}

DWORD ResolveHostName(LPSTR host, LPSTR out, LPDWORD size)
{
    if (std::strcmp(host, "intranet.corp") == 0)
        return Copy("10.1.2.3", out, size);
    if (std::strchr(host, '.') == nullptr)
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    return Copy("192.0.2.1", out, size);
}

BOOL IsResolvable(LPSTR host)
{
    return std::strchr(host, '.') != nullptr;
}

DWORD GetIPAddress(LPSTR out, LPDWORD size)
{
    return Copy("10.1.9.9", out, size);
}

BOOL IsInNet(LPSTR address, LPSTR pattern, LPSTR mask)
{
    return std::strncmp(address, pattern, 3) == 0 && mask[0] != '\0';
}

const AutoProxyHelperVtbl kTable = {IsResolvable, GetIPAddress, ResolveHostName, IsInNet};
const AutoProxyHelperFunctions kResolver = {&kTable};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string script(reinterpret_cast<const char*>(data), size);
    os::jsproxy::PacEngine engine(&kResolver, std::chrono::milliseconds(100));
    if (engine.Load(script).status != os::jsproxy::PacEngine::Status::Ok)
        return 0;
    auto first = engine.FindProxyForUrl("http://intranet.corp/a?b", "intranet.corp");
    auto second = engine.FindProxyForUrl("https://www.example.com:8443/", "www.example.com");
    (void)os::jsproxy::ShellExpressionMatch(first.text, second.text);
    return 0;
}
