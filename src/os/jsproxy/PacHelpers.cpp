/*
 * Gives a PAC script its standard helper functions as Duktape natives and answers them from the
 * host's resolver table or from local parsing. InstallPacHelpers puts the address of the engine's
 * resolver pointer in the global stash and one function per kHelpers entry on the global object;
 * at call time ResolverOf reads that pointer back. Arguments are turned to text with safe
 * conversions, and a helper that will ask the resolver first checks the run's deadline through the
 * heap's udata, throwing a RangeError once it has passed. Callback answers that are text go
 * through AskWithGrowingBuffer.
 */
#include "os/jsproxy/PacHelpers.h"

#include "os/jsproxy/PacTimeRules.h"
#include "os/jsproxy/ShellExpression.h"
#include "os/kernel/LastError.h"

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <cstring>
#include <strings.h>
#include <vector>

namespace os::jsproxy {
namespace {

// A null resolver gives a null table, which every caller treats as no answer.
const AutoProxyHelperVtbl* Table(const AutoProxyHelperFunctions* resolver)
{
    return resolver ? resolver->lpVtbl : nullptr;
}

// The helpers keep the address of the engine's resolver pointer in a hidden global stash slot.
const AutoProxyHelperFunctions* ResolverOf(duk_context* ctx)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "\xff" "resolver");
    // The slot holds the address of the resolver pointer, not its value, so each helper sees
    // whatever that pointer holds at the time of the call; a missing slot gives null.
    auto* slot = static_cast<const AutoProxyHelperFunctions* const*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return slot ? *slot : nullptr;
}

// Whether the evaluation this helper runs in has passed its deadline (see PacEngine).
bool PastDeadline(duk_context* ctx)
{
    // The memory functions' udata is the engine's heap object handed to duk_create_heap, so the
    // deadline test reaches its timed-out state without any other link to the engine.
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return panehost_pac_timed_out(functions.udata) != 0;
}

// Stops the script as the executor does at its deadline. The helpers call it before they ask the host's
// resolver, whose answers may take long, so a script past its time asks nothing more.
void StopIfPastDeadline(duk_context* ctx)
{
    // duk_range_error throws and does not return, unwinding the native call as the executor's own
    // time-out does.
    if (PastDeadline(ctx))
        (void)duk_range_error(ctx, "execution timeout");
}

// Arguments are read with safe conversions: a toString of the script's that throws gives a fixed text.
std::string ArgText(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    // When the script's toString throws, Duktape substitutes a fixed text, so the helper never
    // passes the script's error on.
    const char* text = duk_safe_to_lstring(ctx, index, &length);
    return std::string(text, length);
}

bool IsNumericV4(const std::string& text)
{
    in_addr address{};
    // Only a dotted IPv4 literal passes; host names and IPv6 text give false.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Asks a resolver callback for a text answer; a callback that says the buffer is too small is asked once more
// with the size it names (up to 64 KiB).
template <typename Ask>
std::optional<std::string> AskWithGrowingBuffer(Ask ask)
{
    // Example: a callback that needs 200 bytes answers the first 64-byte call with
    // ERROR_INSUFFICIENT_BUFFER and size 200; the buffer grows to 200 and the second call
    // succeeds. A named size not larger than the buffer, or over 65536, ends the asking at once.
    std::vector<char> buffer(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD error = ask(buffer.data(), &size);
        // strnlen bounds the text by the buffer, so an answer without a terminating NUL is cut at
        // the buffer's end instead of being read past it.
        if (error == ERROR_SUCCESS)
            return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
        if (error != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size() || size > 65536)
            return std::nullopt;
        buffer.resize(size);
    }
    // A second ERROR_INSUFFICIENT_BUFFER falls out of the loop as no answer.
    return std::nullopt;
}

std::optional<std::string> LocalAddress(duk_context* ctx)
{
    const AutoProxyHelperVtbl* table = Table(ResolverOf(ctx));
    if (!table || !table->GetIPAddress)
        return std::nullopt;
    StopIfPastDeadline(ctx);
    return AskWithGrowingBuffer([&](char* buffer, DWORD* size) { return table->GetIPAddress(buffer, size); });
}

// A host's address through the host's resolver, asked only while the evaluation is within its time.
std::optional<std::string> Resolve(duk_context* ctx, const std::string& host)
{
    // A numeric IPv4 host is answered by ResolveThrough without the resolver, so it skips the
    // deadline check and is answered even past the deadline.
    if (!IsNumericV4(host))
        StopIfPastDeadline(ctx);
    return ResolveThrough(ResolverOf(ctx), host);
}

duk_ret_t IsPlainHostName(duk_context* ctx)
{
    // An empty argument has no dot and counts as plain.
    duk_push_boolean(ctx, ArgText(ctx, 0).find('.') == std::string::npos);
    return 1;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           strncasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str(), suffix.size()) == 0;
}

duk_ret_t DnsDomainIs(duk_context* ctx)
{
    duk_push_boolean(ctx, EndsWithNoCase(ArgText(ctx, 0), ArgText(ctx, 1)));
    return 1;
}

duk_ret_t LocalHostOrDomainIs(duk_context* ctx)
{
    std::string host = ArgText(ctx, 0);
    std::string full = ArgText(ctx, 1);
    bool match = strcasecmp(host.c_str(), full.c_str()) == 0 ||
                 (host.find('.') == std::string::npos && full.size() > host.size() && full[host.size()] == '.' &&
                  strncasecmp(host.c_str(), full.c_str(), host.size()) == 0);
    duk_push_boolean(ctx, match);
    return 1;
}

duk_ret_t IsResolvable(duk_context* ctx)
{
    std::string host = ArgText(ctx, 0);
    const AutoProxyHelperVtbl* table = Table(ResolverOf(ctx));
    // The argument is read first because its toString is script and may use up time; the check
    // then stops the run before the callback is asked.
    StopIfPastDeadline(ctx);
    duk_push_boolean(ctx, table && table->IsResolvable && table->IsResolvable(host.data()) != FALSE);
    return 1;
}

duk_ret_t DnsResolve(duk_context* ctx)
{
    auto address = Resolve(ctx, ArgText(ctx, 0));
    if (!address)
        duk_push_null(ctx);
    else
        duk_push_lstring(ctx, address->data(), address->size());
    return 1;
}

duk_ret_t DnsResolveEx(duk_context* ctx)
{
    auto address = Resolve(ctx, ArgText(ctx, 0));
    // Unlike dnsResolve, a failed lookup yields an empty string rather than null.
    std::string text = address.value_or("");
    duk_push_lstring(ctx, text.data(), text.size());
    return 1;
}

duk_ret_t MyIpAddress(duk_context* ctx)
{
    // Without a GetIPAddress answer the loopback address is returned; myIpAddressEx gives an empty
    // string instead.
    std::string text = LocalAddress(ctx).value_or("127.0.0.1");
    duk_push_lstring(ctx, text.data(), text.size());
    return 1;
}

duk_ret_t MyIpAddressEx(duk_context* ctx)
{
    std::string text = LocalAddress(ctx).value_or("");
    duk_push_lstring(ctx, text.data(), text.size());
    return 1;
}

duk_ret_t IsInNet(duk_context* ctx)
{
    std::string host = ArgText(ctx, 0);
    std::string pattern = ArgText(ctx, 1);
    std::string mask = ArgText(ctx, 2);
    const AutoProxyHelperVtbl* table = Table(ResolverOf(ctx));
    // An unresolvable host makes the result false without calling the IsInNet callback.
    auto address = Resolve(ctx, host);
    duk_push_boolean(ctx, address && table && table->IsInNet &&
                              table->IsInNet(address->data(), pattern.data(), mask.data()) != FALSE);
    return 1;
}

duk_ret_t IsInNetEx(duk_context* ctx)
{
    std::string host = ArgText(ctx, 0);
    std::string prefix = ArgText(ctx, 1);
    in6_addr v6{};
    // An IPv6 literal is matched as given; anything else goes through Resolve, which yields
    // numeric IPv4 text or nothing.
    std::optional<std::string> address = inet_pton(AF_INET6, host.c_str(), &v6) == 1
                                             ? std::optional<std::string>(host)
                                             : Resolve(ctx, host);
    duk_push_boolean(ctx, address && AddressInPrefix(*address, prefix));
    return 1;
}

duk_ret_t DnsDomainLevels(duk_context* ctx)
{
    std::string host = ArgText(ctx, 0);
    // Counts dots: "a.b.c" gives 2, a plain name gives 0.
    duk_push_int(ctx, static_cast<duk_int_t>(std::count(host.begin(), host.end(), '.')));
    return 1;
}

duk_ret_t ShExpMatch(duk_context* ctx)
{
    // The matcher is handed a deadline test; an empty result means it stopped at that test, and
    // the helper throws as the executor would.
    std::optional<bool> match =
        ShellExpressionMatch(ArgText(ctx, 0), ArgText(ctx, 1), [ctx] { return PastDeadline(ctx); });
    if (!match)
        return duk_range_error(ctx, "execution timeout");
    duk_push_boolean(ctx, *match);
    return 1;
}

std::vector<PacArgument> Arguments(duk_context* ctx)
{
    std::vector<PacArgument> args;
    duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) {
        PacArgument arg;
        // Numbers stay numbers for the time rules; every other value, booleans included, becomes
        // its safe string form.
        if (duk_is_number(ctx, i)) {
            arg.isNumber = true;
            arg.number = duk_get_number(ctx, i);
        } else {
            arg.text = ArgText(ctx, i);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

duk_ret_t WeekdayRangeNative(duk_context* ctx)
{
    // Each call takes a fresh clock reading.
    duk_push_boolean(ctx, WeekdayRange(Arguments(ctx), PacNow::Current()));
    return 1;
}

duk_ret_t DateRangeNative(duk_context* ctx)
{
    duk_push_boolean(ctx, DateRange(Arguments(ctx), PacNow::Current()));
    return 1;
}

duk_ret_t TimeRangeNative(duk_context* ctx)
{
    duk_push_boolean(ctx, TimeRange(Arguments(ctx), PacNow::Current()));
    return 1;
}

// IPv6 addresses first, then IPv4, each in ascending order; false when an entry is not an address.
duk_ret_t SortIpAddressList(duk_context* ctx)
{
    std::string list = ArgText(ctx, 0);
    struct Entry {
        int family;
        std::array<unsigned char, 16> bytes;
        std::string text;
    };
    std::vector<Entry> entries;
    std::size_t begin = 0;
    // "<=" makes an empty list, or one ending in ';', yield a final empty entry, which fails both
    // parses and makes the result false.
    while (begin <= list.size()) {
        std::size_t end = list.find(';', begin);
        if (end == std::string::npos)
            end = list.size();
        std::string text = list.substr(begin, end - begin);
        Entry entry{0, {}, text};
        // Both families write into the same 16-byte array; an IPv4 address fills the first 4 bytes
        // and leaves the rest zero.
        if (inet_pton(AF_INET6, text.c_str(), entry.bytes.data()) == 1)
            entry.family = 6;
        else if (inet_pton(AF_INET, text.c_str(), entry.bytes.data()) == 1)
            entry.family = 4;
        if (entry.family == 0) {
            duk_push_false(ctx);
            return 1;
        }
        entries.push_back(entry);
        begin = end + 1;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.family != b.family)
            return a.family > b.family;
        return a.bytes < b.bytes;
    });
    std::string sorted;
    // The entries' original texts are joined, not normalised forms of the addresses.
    for (const Entry& entry : entries)
        sorted += (sorted.empty() ? "" : ";") + entry.text;
    duk_push_lstring(ctx, sorted.data(), sorted.size());
    return 1;
}

duk_ret_t GetClientVersion(duk_context* ctx)
{
    duk_push_string(ctx, "1.0");
    return 1;
}

// Accepts any arguments and returns undefined, so a script that logs does not fail.
duk_ret_t Alert(duk_context*)
{
    return 0;
}

struct Helper {
    const char* name;
    duk_c_function function;
    // Duktape gives a fixed-count native exactly that many stack slots, padding with undefined or
    // dropping extras; DUK_VARARGS passes every argument as given.
    duk_idx_t arguments;
};

// isResolvableEx shares IsResolvable's implementation.
constexpr Helper kHelpers[] = {
    {"isPlainHostName", IsPlainHostName, 1},
    {"dnsDomainIs", DnsDomainIs, 2},
    {"localHostOrDomainIs", LocalHostOrDomainIs, 2},
    {"isResolvable", IsResolvable, 1},
    {"isInNet", IsInNet, 3},
    {"dnsResolve", DnsResolve, 1},
    {"myIpAddress", MyIpAddress, 0},
    {"dnsDomainLevels", DnsDomainLevels, 1},
    {"shExpMatch", ShExpMatch, 2},
    {"weekdayRange", WeekdayRangeNative, DUK_VARARGS},
    {"dateRange", DateRangeNative, DUK_VARARGS},
    {"timeRange", TimeRangeNative, DUK_VARARGS},
    {"isResolvableEx", IsResolvable, 1},
    {"dnsResolveEx", DnsResolveEx, 1},
    {"myIpAddressEx", MyIpAddressEx, 0},
    {"isInNetEx", IsInNetEx, 2},
    {"sortIpAddressList", SortIpAddressList, 1},
    {"getClientVersion", GetClientVersion, 0},
    {"alert", Alert, DUK_VARARGS},
};

} // namespace

std::optional<std::string> ResolveThrough(const AutoProxyHelperFunctions* resolver, const std::string& host)
{
    if (IsNumericV4(host))
        return host;
    const AutoProxyHelperVtbl* table = Table(resolver);
    if (!table || !table->ResolveHostName)
        return std::nullopt;
    // The copy gives the callback a non-const character buffer, which the const reference cannot.
    std::string name = host;
    return AskWithGrowingBuffer(
        [&](char* buffer, DWORD* size) { return table->ResolveHostName(name.data(), buffer, size); });
}

bool AddressInPrefix(const std::string& address, const std::string& prefix)
{
    std::size_t slash = prefix.find('/');
    // Requires a '/' with at least one character after it.
    if (slash == std::string::npos || slash + 1 >= prefix.size())
        return false;
    std::string network = prefix.substr(0, slash);
    std::string lengthText = prefix.substr(slash + 1);
    // At most three decimal digits, so stoi can neither overflow nor throw.
    if (lengthText.size() > 3 || lengthText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int length = std::stoi(lengthText);
    unsigned char a[16] = {};
    unsigned char n[16] = {};
    int bytes = 0;
    // Address and network must parse in the same family; mixing IPv4 and IPv6 gives false.
    if (inet_pton(AF_INET, address.c_str(), a) == 1 && inet_pton(AF_INET, network.c_str(), n) == 1)
        bytes = 4;
    else if (inet_pton(AF_INET6, address.c_str(), a) == 1 && inet_pton(AF_INET6, network.c_str(), n) == 1)
        bytes = 16;
    if (bytes == 0 || length > bytes * 8)
        return false;
    for (int bit = 0; bit < length; ++bit) {
        // Bit b sits in byte b/8 under mask 0x80 >> b%8, counting from the most significant bit.
        unsigned char m = static_cast<unsigned char>(0x80 >> (bit % 8));
        if ((a[bit / 8] & m) != (n[bit / 8] & m))
            return false;
    }
    return true;
}

void InstallPacHelpers(duk_context* ctx, const AutoProxyHelperFunctions* const* resolver)
{
    duk_push_global_stash(ctx);
    // duk_push_pointer stores a raw pointer that the collector neither follows nor frees.
    duk_push_pointer(ctx, const_cast<AutoProxyHelperFunctions**>(resolver));
    duk_put_prop_string(ctx, -2, "\xff" "resolver");
    duk_pop(ctx);

    duk_push_global_object(ctx);
    for (const Helper& helper : kHelpers) {
        // Each helper replaces any global of the same name; the script's top level runs afterwards
        // and can still redefine them.
        duk_push_c_function(ctx, helper.function, helper.arguments);
        duk_put_prop_string(ctx, -2, helper.name);
    }
    duk_pop(ctx);
}

} // namespace os::jsproxy
