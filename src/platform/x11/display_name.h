// Reading $DISPLAY: "[protocol/][host]:display[.screen]" says which server to
// reach, how, and which of its screens to use. Pure: it looks nothing up and
// allocates nothing, so a name of any length or content is safe to pass.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace glimwerk::x11 {

enum class Route {
    local,  // the server's Unix socket on this machine
    tcp,    // TCP to host, port 6000 + display
};

// For TCP: which address families the host may resolve to. "inet" asks for
// IPv4, "inet6" or a bracketed host for IPv6, "tcp" or no protocol for both.
enum class AddressFamily { any, ipv4, ipv6 };

struct DisplayName {
    // Host names are at most 255 bytes, so the host fits with its NUL.
    static constexpr std::size_t max_host = 255;

    Route route = Route::local;
    AddressFamily family = AddressFamily::any;
    // Without brackets; may be empty (TCP to the loopback address). NUL-terminated.
    std::array<char, max_host + 1> host{};
    std::uint32_t display = 0;  // 0 .. INT32_MAX
    std::uint32_t screen = 0;   // 0 .. INT32_MAX; 0 when the name gives none

    std::string_view host_name() const { return host.data(); }
};

enum class NameError {
    none,
    unset,      // no name at all, or an empty one
    malformed,  // not of the form above, or a number out of range
    decnet,     // "host::display": DECnet, which nothing speaks any more
};

struct ParsedName {
    NameError error = NameError::unset;
    DisplayName name;  // meaningful only when error is none

    bool ok() const { return error == NameError::none; }
};

// `text` may be null (the variable is not set). The protocol may be tcp, inet,
// inet6, unix or local, in any case; an empty host, or "unix" without a
// protocol, names the local socket, as do unix/ and local/ whatever the host. An IPv6 host is written
// "[::1]:0" or
// "::1:0" (the last colon ends the host); "host::0" is DECnet.
ParsedName parse_display_name(const char* text) noexcept;

}  // namespace glimwerk::x11
