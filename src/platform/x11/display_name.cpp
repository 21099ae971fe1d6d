// Reading $DISPLAY into the route, host, display and screen it names.
#include "platform/x11/display_name.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace glimwerk::x11 {
namespace {

bool same_letters(std::string_view a, std::string_view b)
{
    // Only A to Z are folded, so the result does not depend on the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Decimal digits only (no sign, no space), at least one, at most INT32_MAX.
bool parse_number(std::string_view digits, std::uint32_t& value)
{
    constexpr std::uint32_t max = std::numeric_limits<std::int32_t>::max();
    if (digits.empty())
        return false;
    std::uint32_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Tested before the multiplication, so v never exceeds max. With v at 214748364, digit 7
        // passes because (max - 7) / 10 is 214748364, while digit 8 fails because (max - 8) / 10
        // is 214748363.
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // Written only on success: a failed parse leaves the caller's value as it was.
    value = v;
    return true;
}

struct Protocol {
    std::string_view name;
    Route route;
    AddressFamily family;
};

constexpr Protocol protocols[] = {
    {"tcp", Route::tcp, AddressFamily::any},     {"inet", Route::tcp, AddressFamily::ipv4},
    {"inet6", Route::tcp, AddressFamily::ipv6},  {"unix", Route::local, AddressFamily::any},
    {"local", Route::local, AddressFamily::any},
};

bool printable_host(std::string_view host)
{
    // The cast keeps bytes above 0x7f from turning negative, so they pass. An empty host passes
    // too.
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7f && c != '/' && c != '[' && c != ']';
    });
}

}  // namespace

ParsedName parse_display_name(const char* text) noexcept
{
    ParsedName parsed;
    if (text == nullptr || *text == '\0')
        return parsed;  // unset
    // From here on, every early return reports malformed unless it sets another error first.
    parsed.error = NameError::malformed;
    std::string_view rest(text);
    DisplayName& name = parsed.name;

    const std::size_t colon = rest.rfind(':');
    const std::size_t slash = rest.find('/');
    bool explicit_protocol = false;
    // A slash ends a protocol only if it comes before the last colon. Without a colon, rfind gives
    // npos, the largest value, so the prefix is still read and the missing colon is caught below.
    if (slash != std::string_view::npos && slash < colon) {
        const std::string_view protocol = rest.substr(0, slash);
        const auto known = std::find_if(std::begin(protocols), std::end(protocols),
                                        [&](const Protocol& p) { return same_letters(p.name, protocol); });
        if (known == std::end(protocols))
            return parsed;
        name.route = known->route;
        name.family = known->family;
        explicit_protocol = true;
        rest.remove_prefix(slash + 1);
    }

    // Searched again, because removing the prefix shifts the positions.
    const std::size_t split = rest.rfind(':');
    if (split == std::string_view::npos)
        return parsed;
    std::string_view host = rest.substr(0, split);
    std::string_view number = rest.substr(split + 1);
    // The split is at the last colon, so "host::0" leaves "host:" here, while "::1:0" leaves "::1"
    // and goes on as a host.
    if (!host.empty() && host.back() == ':') {
        parsed.error = NameError::decnet;
        return parsed;
    }

    const std::size_t dot = number.find('.');
    if (!parse_number(number.substr(0, dot), name.display))
        return parsed;
    // A dot must be followed by digits: ":0." fails on the empty screen number.
    if (dot != std::string_view::npos && !parse_number(number.substr(dot + 1), name.screen))
        return parsed;

    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        // Brackets mean IPv6, which contradicts unix/, local/ and inet/.
        if (host.empty() || (explicit_protocol && name.route == Route::local) ||
            name.family == AddressFamily::ipv4)
            return parsed;
        name.family = AddressFamily::ipv6;
    }
    if (host.size() > DisplayName::max_host || !printable_host(host))
        return parsed;

    // A written protocol wins: "tcp/:0" stays TCP with an empty host.
    if (!explicit_protocol)
        name.route = host.empty() || host == "unix" ? Route::local : Route::tcp;
    // The size check above leaves room for the NUL: at most 255 bytes go into 256.
    std::memcpy(name.host.data(), host.data(), host.size());
    name.host[host.size()] = '\0';
    parsed.error = NameError::none;
    return parsed;
}

}  // namespace glimwerk::x11
