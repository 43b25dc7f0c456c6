// Url: an absolute URL taken apart into scheme, authority, path, query and fragment, with reference
// resolution against a base and the local path a file URL names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os::browser {

// The parts keep their text as written (percent-encoding included); the scheme is lower case.
class Url {
public:
    // Null unless the text starts with a scheme ("letters:").
    static std::optional<Url> Parse(std::string_view text);
    // A reference (absolute, "//host/...", "/path", "path", "?query", "#fragment") resolved against an
    // absolute base; dot segments are removed. Null when neither gives an absolute URL.
    static std::optional<Url> Resolve(std::string_view base, std::string_view reference);
    static std::string PercentDecode(std::string_view text);

    const std::string& Scheme() const { return m_scheme; }
    const std::string& Authority() const { return m_authority; }
    const std::string& Path() const { return m_path; }
    const std::string& Query() const { return m_query; }
    const std::string& Fragment() const { return m_fragment; }
    bool IsFile() const { return m_scheme == "file"; }
    bool IsHttp() const { return m_scheme == "http" || m_scheme == "https"; }

    // The local path of a file URL: percent-decoded, the query and fragment left out, and the extra
    // slashes of "file:////abs" (a path appended to "file:///") folded into one. Null for other schemes.
    std::optional<std::string> LocalPath() const;
    // The whole URL; WithoutFragment drops the "#..." part.
    std::string ToString() const;
    std::string WithoutFragment() const;

private:
    std::string m_scheme;
    bool m_hasAuthority = false;
    std::string m_authority;
    std::string m_path;
    bool m_hasQuery = false;
    std::string m_query;
    bool m_hasFragment = false;
    std::string m_fragment;
};

} // namespace os::browser
