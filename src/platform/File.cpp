/*
 * Path helpers. NormalizeFilePath resolves "." and ".." in an absolute slash-separated path by its
 * text alone through FullPath and leaves a relative path as given. GetModuleFileName_UNC grows a
 * buffer until the program's path fits.
 */
#include "platform/File.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"

#include <vector>

namespace CorvaneUtility::File {

namespace {

// The lexical part of GetFullPathName for an absolute path.
std::wstring FullPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    // The <= makes the loop also take the part after the last slash, which is empty for a trailing
    // "/". For "/a/./b/../c/", the kept parts are a and c, giving "/a/c" and then "/a/c/".
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring part = path.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::wstring full;
    for (const auto& part : parts)
        full += L"/" + part;
    // A path with no parts left, such as "/..", becomes "/".
    if (full.empty() || path.back() == L'/')
        full += L"/";
    return full;
}

} // namespace

ORSA_STATUS NormalizeFilePath(std::wstring& path)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::File::NormalizeFilePath");
    if (path.empty()) {
        PH_LOG(diag::module::CoreProductAdaptor, diag::kError) << L"The input path is empty.";
        return ORSA_E_INVALID_ARG;
    }
    PH_LOG(diag::module::CoreProductAdaptor, diag::kTrace) << L"[IN]" << diag::Pair(L"wstrFullPath", path);
    // Only a path with a drive part changes; a relative one stays as it was given.
    if (path.front() == L'/')
        path = FullPath(path);
    PH_LOG(diag::module::CoreProductAdaptor, diag::kTrace) << L"[OUT]" << diag::Pair(L"wstrFullPath", path);
    return ORSA_SUCCESS;
}

ORSA_STATUS GetModuleFileName_UNC(std::wstring& path)
{
    PH_TRACE(diag::module::CoreProductAdaptor, L"CorvaneUtility::File::GetModuleFileName_UNC");
    constexpr DWORD kStep = 1024;
    constexpr DWORD kLargest = 33792;
    std::vector<wchar_t> buffer;
    for (DWORD size = kStep; size <= kLargest; size += kStep) {
        buffer.assign(size, L'\0');
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            DWORD error = GetLastError();
            PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
                << L"GetModuleFileNameW() failed. GetLastError=" << error;
            return ORSA_FROM_WIN32(error);
        }
        // GetModuleFileNameW returns size when it had to truncate, so only a shorter length is
        // complete: a 1500-character path fails at 1024 and fits at 2048.
        if (length < size) {
            path.assign(buffer.data(), length);
            return ORSA_SUCCESS;
        }
    }
    PH_LOG(diag::module::CoreProductAdaptor, diag::kError)
        << L"GetModuleFileName_UNC() failed. File path too long. size=" << kLargest
        << L", file path (first 1K) =" << std::wstring(buffer.data(), kStep);
    return ORSA_E_FAIL;
}

} // namespace CorvaneUtility::File
