/*
 * Holds the fixed table of option names, usage descriptions and defaults, and each engine's
 * current values in an array indexed by the Option enum. Find turns a name into its enum value
 * through its position in the table. The constructor copies the defaults into the values, and Get
 * and GetOrNull read them back.
 */
#include "server/HttpOptions.h"

namespace server {

namespace {

// The realm a digest login names when "auth_realm" is not given.
constexpr const char* kDefaultRealm = "panehost.local";

// Entries must stay in the order of the Option enum, because Find and Spec use an entry's position
// as its enum value. More entries than kCount fail to compile. The leading tab in two descriptions
// adds a second tab after those names in the usage text.
const std::array<OptionSpec, HttpOptions::kCount> kTable = {{
    {"root", "\tWeb root directory", ".", false},
    {"index_files", "Index files", "index.html,index.htm,index.php,index.cgi", false},
    {"ports", "Listening ports", "80", true},
    {"dir_list", "Directory listing", "yes", false},
    {"cgi_ext", "CGI extensions", "cgi,pl,php", false},
    {"cgi_interp", "CGI interpreter", nullptr, false},
    {"cgi_env", "Additional CGI env vars", nullptr, false},
    {"ssi_ext", "SSI extensions", "shtml,shtm", false},
    {"auth_realm", "Authentication domain name", kDefaultRealm, false},
    {"auth_gpass", "Global passwords file", nullptr, false},
    {"auth_PUT", "PUT,DELETE auth file", nullptr, false},
    {"access_log", "Access log file", nullptr, true},
    {"error_log", "Error log file", nullptr, true},
    {"mime_types", "Additional mime types list", nullptr, false},
    {"ssl_cert", "SSL certificate file", nullptr, true},
    {"aliases", "Path=URI mappings", nullptr, false},
    {"acl", "\tAllow/deny IP addresses/subnets", nullptr, true},
    {"cfg_uri", "Config uri", nullptr, true},
    {"protect", "URI to htpasswd mapping", nullptr, false},
    {"service", "Manage the system service (install|uninstall)", nullptr, true},
    {"systray", "Hide console, show icon on systray", "no", true},
    {"threads", "Number of worker threads", "1", true},
}};

} // namespace

const std::array<OptionSpec, HttpOptions::kCount>& HttpOptions::Table()
{
    return kTable;
}

std::optional<Option> HttpOptions::Find(std::string_view name)
{
    // The search is linear and case-sensitive, so "auth_put" is not found, while "auth_PUT" is.
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (name == kTable[i].name)
            return static_cast<Option>(i);
    }
    return std::nullopt;
}

std::string HttpOptions::UsageText()
{
    std::string text = "panehttp version ";
    text += kVersion;
    text += "\nusage: panehttp [-option value ...] [config_file]\n";
    for (const auto& spec : kTable) {
        text += "  -";
        text += spec.name;
        text += "\t";
        text += spec.description;
        text += " (default: \"";
        // An option with no default is shown as "" in the usage text.
        text += spec.defaultValue ? spec.defaultValue : "";
        text += "\")\n";
    }
    return text;
}

HttpOptions::HttpOptions()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        // Options with a null default stay unset, so IsSet is false for them and GetOrNull returns
        // null until a value is stored.
        if (kTable[i].defaultValue)
            m_values[i] = std::string(kTable[i].defaultValue);
    }
}

const std::string& HttpOptions::Get(Option option) const
{
    // A static empty string gives unset options a reference that stays valid after the call
    // returns.
    static const std::string empty;
    const auto& value = m_values[Index(option)];
    return value ? *value : empty;
}

const char* HttpOptions::GetOrNull(Option option) const
{
    const auto& value = m_values[Index(option)];
    return value ? value->c_str() : nullptr;
}

} // namespace server
