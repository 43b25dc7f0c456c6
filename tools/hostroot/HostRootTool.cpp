// hostroot: makes a host root, and sets or reads registry values of the root PANEHOST_ROOT selects.
//
//   hostroot create <folder> [--platform <folder with the built platform .so files>]
//   hostroot set-value HKLM|HKCU <key> <name> <type> <data>...
//   hostroot get-value HKLM|HKCU <key> <name>
//
// Types: REG_SZ, REG_EXPAND_SZ (data: the text), REG_MULTI_SZ (data: one argument per string), REG_DWORD,
// REG_QWORD (a decimal or 0x-prefixed number), REG_BINARY, REG_NONE (hexadecimal digits, two per byte). An
// empty name is the key's default value. get-value prints the data in the same form (one line per string of
// a REG_MULTI_SZ). Values go through the registry calls, so keys marked for administrators need
// PANEHOST_ELEVATED=1. Exit status: 0 done, 1 failed, 2 wrong usage.

#include "os/kernel/Text.h"
#include "os/registry/HostRootBuilder.h"
#include "os/registry/Registry.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using os::kernel::Utf8ToWide;
using os::kernel::WideToUtf8;

// Exit statuses from the header comment; success is returned as a literal 0.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText = "usage: hostroot create <folder> [--platform <dir>]\n"
                                   "       hostroot set-value HKLM|HKCU <key> <name> <type> <data>...\n"
                                   "       hostroot get-value HKLM|HKCU <key> <name>\n";

// Prints the usage to stderr and returns the wrong-usage status; main's --help prints the same
// text to stdout and exits 0.
int Usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Reports the failing registry call and its LSTATUS code, widened to long for printf, and returns
// the failed status.
int Failed(const char* call, LSTATUS status)
{
    std::fprintf(stderr, "hostroot: %s failed, error %ld\n", call, static_cast<long>(status));
    return kFailed;
}

// Only the two hives are accepted, by short or full name, matched case-sensitively; anything else
// is wrong usage.
std::optional<HKEY> ParseRoot(const std::string& text)
{
    if (text == "HKLM" || text == "HKEY_LOCAL_MACHINE")
        return HKEY_LOCAL_MACHINE;
    if (text == "HKCU" || text == "HKEY_CURRENT_USER")
        return HKEY_CURRENT_USER;
    return std::nullopt;
}

// Maps an exact, case-sensitive type name to its REG_* constant; unknown names give nullopt.
std::optional<DWORD> ParseType(const std::string& text)
{
    static const struct {
        const char* name;
        DWORD type;
    } kTypes[] = {{"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
                  {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
                  {"REG_QWORD", REG_QWORD}};
    for (const auto& entry : kTypes) {
        if (text == entry.name)
            return entry.type;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t maximum)
{
    // A leading '-' is refused here because strtoull would otherwise accept it and negate the
    // value.
    if (text.empty() || text[0] == '-')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets strtoull read a 0x prefix as hexadecimal and a leading 0 as octal; errno catches
    // overflow, the end check rejects trailing text and maximum bounds the type, so "0x10" gives
    // 16 while 4294967296 fails for a DWORD.
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > maximum)
        return std::nullopt;
    return value;
}

// Turns hex digits into bytes, two per byte, in either letter case: "0aFF" gives 0x0A then 0xFF.
// Odd lengths and non-digits give nullopt, and an empty text gives no bytes.
std::optional<std::string> ParseHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], '\0'};
        char* end = nullptr;
        long value = std::strtol(pair, &end, 16);
        // strtol would accept a leading space or sign in a pair; checking the first character for
        // a hex digit refuses those, and the end check refuses a bad second character.
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0])))
            return std::nullopt;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Appends the wide text and its terminating null as raw wchar_t bytes in host order; with a 4-byte
// wchar_t, "ab" adds 12 bytes.
void AppendWide(std::string& bytes, const std::wstring& text)
{
    const auto* data = reinterpret_cast<const char*>(text.c_str());
    bytes.append(data, (text.size() + 1) * sizeof(wchar_t));
}

// The data bytes of a value, as RegSetValueExW takes them.
std::optional<std::string> EncodeData(DWORD type, const std::vector<std::string>& items)
{
    std::string bytes;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (items.size() != 1)
            return std::nullopt;
        AppendWide(bytes, Utf8ToWide(items[0]));
        return bytes;
    case REG_MULTI_SZ:
        // Each string keeps its own null and one more empty string ends the list, so "a" "b"
        // stores a, null, b, null, null; no items store a single null.
        for (const auto& item : items)
            AppendWide(bytes, Utf8ToWide(item));
        AppendWide(bytes, L"");
        return bytes;
    case REG_DWORD:
    case REG_QWORD: {
        if (items.size() != 1)
            return std::nullopt;
        bool dword = type == REG_DWORD;
        // A DWORD must fit in 32 bits, so 0xFFFFFFFF is the largest accepted value.
        auto value = ParseNumber(items[0], dword ? 0xFFFFFFFFull : UINT64_MAX);
        if (!value)
            return std::nullopt;
        // Both are little-endian on Windows, as they are on this host.
        if (dword) {
            auto small = static_cast<std::uint32_t>(*value);
            bytes.assign(reinterpret_cast<const char*>(&small), sizeof small);
        } else {
            bytes.assign(reinterpret_cast<const char*>(&*value), sizeof *value);
        }
        return bytes;
    }
    // REG_BINARY, REG_NONE and any other type take at most one hex argument; none at all stores
    // zero bytes.
    default:
        if (items.size() > 1)
            return std::nullopt;
        return items.empty() ? std::string() : ParseHex(items[0]);
    }
}

// Reads wchar_t units from the byte offset until a null or until less than one whole unit remains,
// so text without a terminator is read to the end and trailing odd bytes are ignored.
std::wstring WideFrom(const std::string& bytes, size_t offset)
{
    std::wstring text;
    for (size_t i = offset; i + sizeof(wchar_t) <= bytes.size(); i += sizeof(wchar_t)) {
        wchar_t c;
        std::memcpy(&c, bytes.data() + i, sizeof c);
        if (c == L'\0')
            break;
        text.push_back(c);
    }
    return text;
}

// Prints data in the form EncodeData reads it; binary and none values, and DWORD or QWORD values
// of the wrong size, fall through to hex with two uppercase digits per byte.
void PrintData(DWORD type, const std::string& bytes)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        std::printf("%s\n", WideToUtf8(WideFrom(bytes, 0)).c_str());
        return;
    case REG_MULTI_SZ:
        // Advances past each string and its null; an empty string is the list terminator, so
        // printing stops there.
        for (size_t offset = 0; offset < bytes.size();) {
            std::wstring item = WideFrom(bytes, offset);
            if (item.empty())
                break;
            std::printf("%s\n", WideToUtf8(item).c_str());
            offset += (item.size() + 1) * sizeof(wchar_t);
        }
        return;
    case REG_DWORD:
        if (bytes.size() == sizeof(std::uint32_t)) {
            std::uint32_t value;
            std::memcpy(&value, bytes.data(), sizeof value);
            std::printf("%u\n", value);
            return;
        }
        break;
    case REG_QWORD:
        if (bytes.size() == sizeof(std::uint64_t)) {
            std::uint64_t value;
            std::memcpy(&value, bytes.data(), sizeof value);
            std::printf("%llu\n", static_cast<unsigned long long>(value));
            return;
        }
        break;
    default:
        break;
    }
    for (unsigned char byte : bytes)
        std::printf("%02X", byte);
    std::printf("\n");
}

int Create(const std::vector<std::string>& args)
{
    // Accepts just <folder>, or <folder> --platform <dir>; without the option an empty platform
    // path is passed.
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--platform"))
        return Usage();
    std::string message;
    LSTATUS status = os::registry::HostRootBuilder::Create(args[0], args.size() == 3 ? args[2] : "", message);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "hostroot: %s\n", message.c_str());
        return kFailed;
    }
    return 0;
}

int SetValue(const std::vector<std::string>& args)
{
    // Arguments are hive, key, value name, type and then the data items, which may be none.
    if (args.size() < 4)
        return Usage();
    auto root = ParseRoot(args[0]);
    auto type = ParseType(args[3]);
    if (!root || !type)
        return Usage();
    auto data = EncodeData(*type, std::vector<std::string>(args.begin() + 4, args.end()));
    // Data that does not fit the type counts as wrong usage, with its own message instead of the
    // usage text.
    if (!data) {
        std::fprintf(stderr, "hostroot: data does not fit the type %s\n", args[3].c_str());
        return kUsage;
    }
    HKEY key = nullptr;
    // Opens the key or creates it, asking only for the right to set values.
    LSTATUS status = RegCreateKeyExW(*root, Utf8ToWide(args[1]).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Failed("RegCreateKeyExW", status);
    status = RegSetValueExW(key, Utf8ToWide(args[2]).c_str(), 0, *type,
                            reinterpret_cast<const BYTE*>(data->data()), static_cast<DWORD>(data->size()));
    // The key is closed before the status is checked, so it is released on both paths.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : Failed("RegSetValueExW", status);
}

int GetValue(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage();
    auto root = ParseRoot(args[0]);
    if (!root)
        return Usage();
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(*root, Utf8ToWide(args[1]).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS)
        return Failed("RegOpenKeyExW", status);
    std::wstring name = Utf8ToWide(args[2]);
    // The first query passes an empty buffer of size 0; unless the value is empty, the call
    // answers ERROR_MORE_DATA and stores the size it needs, and the loop resizes to that and asks
    // again.
    DWORD type = 0;
    DWORD size = 0;
    std::string bytes;
    // The value may grow between the two calls; ask again until the buffer is big enough.
    do {
        bytes.resize(size);
        size = static_cast<DWORD>(bytes.size());
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(bytes.data()), &size);
    } while (status == ERROR_MORE_DATA);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return Failed("RegQueryValueExW", status);
    // The last query sets size to the bytes actually written, which may be fewer than the buffer
    // holds.
    bytes.resize(size);
    PrintData(type, bytes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "create")
        return Create(args);
    if (command == "set-value")
        return SetValue(args);
    if (command == "get-value")
        return GetValue(args);
    return Usage();
}
