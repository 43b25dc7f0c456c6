// HttpOptions: the HTTP engine's option table (names, usage descriptions, defaults) and the current values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

enum class Option : std::size_t {
    Root,
    IndexFiles,
    Ports,
    DirList,
    CgiExt,
    CgiInterp,
    CgiEnv,
    SsiExt,
    AuthRealm,
    AuthGpass,
    AuthPut,
    AccessLog,
    ErrorLog,
    MimeTypes,
    SslCert,
    Aliases,
    Acl,
    CfgUri,
    Protect,
    Service,
    Systray,
    Threads,
    Count,
};

struct OptionSpec {
    const char* name;
    const char* description; // as shown in the usage text
    const char* defaultValue; // null: none
    bool hasSetter;           // a change takes effect through the engine's setter for it
};

// Values are owned copies; setting one replaces the previous copy. A value that is not set reads as null.
class HttpOptions {
public:
    static constexpr std::size_t kCount = static_cast<std::size_t>(Option::Count);
    static constexpr const char* kVersion = "2.0";

    // The table in index order.
    static const std::array<OptionSpec, kCount>& Table();
    // The option of a name (exact spelling, "auth_PUT" included), or nothing.
    static std::optional<Option> Find(std::string_view name);
    static const OptionSpec& Spec(Option option) { return Table()[static_cast<std::size_t>(option)]; }

    // The usage text: version, usage line, one line per option with its description and default.
    static std::string UsageText();

    // Every option at its default.
    HttpOptions();

    void Set(Option option, std::string value) { m_values[Index(option)] = std::move(value); }
    void Clear(Option option) { m_values[Index(option)].reset(); }
    bool IsSet(Option option) const { return m_values[Index(option)].has_value(); }
    // The value, or empty text when the option is not set.
    const std::string& Get(Option option) const;
    // The value, or null when not set.
    const char* GetOrNull(Option option) const;

private:
    static std::size_t Index(Option option) { return static_cast<std::size_t>(option); }

    std::array<std::optional<std::string>, kCount> m_values;
};

} // namespace server
