#include "app/PlatformSeams.h"

namespace PlatformSeams {

void InitializeOleAndControls() {}

ORSA_STATUS LaunchService()
{
    return ORSA_SUCCESS;
}

void ShellExecuteRunAs(const std::wstring&) {}

void AddExclusionOfOwnProcess() {}

void RemoveExclusionOfOwnProcess() {}

int GdiplusStartup(UINT_PTR* pToken)
{
    *pToken = 0;
    return 0;
}

void GdiplusShutdown(UINT_PTR) {}

bool SetProcessProxyDirect()
{
    return true;
}

} // namespace PlatformSeams
