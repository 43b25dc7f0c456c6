/*
 * Reads the browser's version text from the registry once, under a mutex, and keeps it for the
 * life of the process; major and minor are parsed again on every call while the lock is held. A
 * failed read is not cached, so the next call tries the registry again.
 */
#include "platform/BrowserVersion.h"

#include "config/Registry.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"

#include <cwchar>
#include <mutex>
#include <optional>

namespace CorvaneUtility::Browser {

namespace {

constexpr const wchar_t* kBrowserKey = L"SOFTWARE\\Microsoft\\Internet Explorer";
constexpr const wchar_t* kVersionValue = L"Version";

// The version text, filled on the first successful read and never cleared (process-wide, as the system's caches
// are).
std::mutex g_cacheLock;
std::optional<std::wstring> g_version;

DWORD DecimalValue(const std::wstring& text)
{
    // wcstoul stops at the first non-digit and gives 0 when there are no digits: "11" gives 11,
    // and "" gives 0.
    return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
}

} // namespace

void ParseIEVersion(const std::wstring& version, DWORD& major, DWORD& minor)
{
    major = 0;
    minor = 0;
    size_t firstDot = version.find(L'.');
    // The second dot is searched for only after the first: "11.0" has one dot and is rejected,
    // while "11.0.9600" passes.
    size_t secondDot = firstDot == std::wstring::npos ? std::wstring::npos : version.find(L'.', firstDot + 1);
    if (secondDot == std::wstring::npos) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"cannot find . in wstrVersion: " << version;
        return;
    }
    major = DecimalValue(version.substr(0, firstDot));
    // The length is the span between the dots: for "11.0.9600", firstDot is 2 and secondDot is 4,
    // so substr(3, 1) is "0".
    minor = DecimalValue(version.substr(firstDot + 1, secondDot - firstDot - 1));
}

ORSA_STATUS GetIEVersion(std::wstring& version, DWORD& major, DWORD& minor)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::Browser::GetIEVersion");
    std::lock_guard<std::mutex> lock(g_cacheLock);
    if (!g_version) {
        DWORD error = ERROR_SUCCESS;
        std::wstring read = UtilNvCommon::Registry::QueryValue(HKEY_LOCAL_MACHINE, kBrowserKey, kVersionValue, L"", error);
        if (error != ERROR_SUCCESS) {
            PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
                << L"UtilNvCommon::Registry::QueryValue failed. ret=" << error << L", key=" << kBrowserKey
                << L", subkey=" << kVersionValue;
            // g_version stays empty, so a later call reads the registry again.
            return ORSA_FROM_WIN32(error);
        }
        g_version = read;
    }
    version = *g_version;
    // A cached text without two dots still gives ORSA_SUCCESS, with major and minor both 0.
    ParseIEVersion(version, major, minor);
    PH_LOG(diag::module::CoreProductAdaptor, diag::kTrace)
        << diag::Pair(L"wstrVersion", version) << diag::Pair(L"dwMajor", major) << diag::Pair(L"dwMinor", minor);
    return ORSA_SUCCESS;
}

} // namespace CorvaneUtility::Browser
