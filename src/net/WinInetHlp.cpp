/*
 * Reports whether the machine is connected, going by InternetGetConnectedState alone. Whether a
 * default route exists is only logged.
 */
#include "net/WinInetHlp.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/inet/IpHelper.h"
#include "os/inet/WinInet.h"
#include "os/kernel/LastError.h"

#include <vector>

using diag::module::PaneHost;

namespace {

bool HasDefaultRoute()
{
    ULONG size = 0;
    // A size query with no table must report ERROR_INSUFFICIENT_BUFFER; any other answer counts as
    // no default route.
    if (GetIpForwardTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<PMIB_IPFORWARDTABLE>(buffer.data());
    if (GetIpForwardTable(table, &size, FALSE) != 0)
        return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwForwardDest == 0)
            return true;
    }
    return false;
}

} // namespace

bool CWinInetHlp::CheckBasicNetworkConnection()
{
    PH_TRACE(PaneHost, L"CWinInetHlp::CheckBasicNetworkConnection");
    DWORD dwFlags = 0;
    // The flags and the route test feed only the log; the result depends on this call alone.
    if (!InternetGetConnectedState(&dwFlags, 0)) {
        PH_LOG(PaneHost, diag::kError) << L"Network not available from InternetGetConnectedState";
        return false;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"dwFlags", dwFlags) << diag::Pair(L"bDefaultRoute", HasDefaultRoute());
    return true;
}
