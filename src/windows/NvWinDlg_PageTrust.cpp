// Which pages the HTML dialog trusts with `window.external`, what other pages may load, and where pages keep
// their storage.

#include "windows/NvWinDlg.h"

#include "os/browser/StorageArea.h"
#include "os/browser/Url.h"
#include "os/kernel/HostRoot.h"
#include "os/kernel/Text.h"
#include "server/NvHttpServer.h"

#include <algorithm>
#include <filesystem>

namespace {

// The path without "." and ".." parts and without symbolic links where it exists.
std::filesystem::path Canonical(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// "scheme://authority" of an http(s) URL; empty for anything else.
std::string Origin(const std::string& strUrl)
{
    auto url = os::browser::Url::Parse(strUrl);
    if (!url || !url->IsHttp() || url->Authority().empty())
        return std::string();
    return url->Scheme() + "://" + url->Authority();
}

} // namespace

bool CNvWinDlg::IsTrustedPage(const std::string& strUrl) const
{
    auto url = os::browser::Url::Parse(strUrl);
    if (!url)
        return false;
    if (url->IsFile()) {
        // The local base is "file:///" followed by the folder's absolute path.
        if (m_strLocalBase.size() <= 8)
            return false;
        auto path = url->LocalPath();
        if (!path)
            return false;
        std::filesystem::path folder = Canonical(os::kernel::WideToUtf8(m_strLocalBase.substr(8)));
        return IsWithin(Canonical(*path), folder);
    }
    const std::string strServer = os::kernel::WideToUtf8(CNvHttpServer::m_wstrServerURL);
    return !strServer.empty() && Origin(strUrl) == strServer;
}

bool CNvWinDlg::MayRequest(const std::string& strDocumentUrl, const std::string& strRequestUrl) const
{
    if (IsTrustedPage(strDocumentUrl))
        return true;
    const std::string strOrigin = Origin(strDocumentUrl);
    return !strOrigin.empty() && Origin(strRequestUrl) == strOrigin;
}

bool CNvWinDlg::ShowsTrustedPage() const
{
    return IsTrustedPage(os::kernel::WideToUtf8(LocationURL()));
}

std::filesystem::path CNvWinDlg::StorageFileFor(const std::string& strUrl) const
{
    // The local base is "file:///" followed by the folder's absolute path.
    if (m_strLocalBase.size() <= 8 || !IsTrustedPage(strUrl))
        return {};
    std::filesystem::path folder = Canonical(os::kernel::WideToUtf8(m_strLocalBase.substr(8)));
    return os::browser::StorageArea::FileFor(os::kernel::HostRoot::Path() / "storage", folder);
}
