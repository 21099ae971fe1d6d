// The cookie that lets us in: the MIT-MAGIC-COOKIE-1 entry of the user's
// authority file for one display. The file is read only if it is a regular
// file of sane size, and before the set-up's deadline; else there is no cookie.
#pragma once

#include "platform/x11/bytes.h"
#include "platform/x11/deadline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace glimwerk::x11 {

// What a cookie is filed under: an address family, as the X protocol numbers
// them, and the address (4 or 16 bytes, or a host name for local).
struct AuthorityAddress {
    static constexpr std::uint16_t internet = 0;
    static constexpr std::uint16_t internet6 = 6;
    static constexpr std::uint16_t local = 256;
    static constexpr std::uint16_t wild = 65535;  // an entry that matches every address
    static constexpr std::size_t max_size = 255;  // the longest host name

    std::uint16_t family = local;
    std::array<std::uint8_t, max_size> bytes{};
    std::size_t size = 0;

    Bytes address() const { return Bytes(bytes.data(), size); }
};

inline constexpr std::string_view cookie_name = "MIT-MAGIC-COOKIE-1";

struct Cookie {
    // Such a cookie is 16 bytes; room for more costs nothing.
    static constexpr std::size_t max_size = 256;

    std::array<std::uint8_t, max_size> bytes{};
    std::size_t size = 0;

    bool present() const { return size > 0; }
    Bytes data() const { return Bytes(bytes.data(), size); }
};

// Pure. Authority file records are: family (u16), then address, display
// number, name and data, each a u16 length and its bytes; all big-endian.
// The first record that matches the address (or has the wild family) and the
// display (or has an empty display number) and is named MIT-MAGIC-COOKIE-1
// wins; its data is returned. Parsing stops at a record cut short.
std::optional<Bytes> find_cookie(Bytes file, const AuthorityAddress& address,
                                 std::string_view display) noexcept;

enum class AuthorityStatus {
    found,
    no_entry,     // the file holds no entry for this display
    no_file,      // no file named, or it cannot be opened
    not_regular,  // a device, FIFO, directory, ...: never read, as reading may never end
    too_large,    // larger than max_authority_file
    read_failed,  // a read error, or no memory for the file
    timed_out,    // the deadline passed while reading
    too_long,     // the matching entry's cookie is longer than any real one
};

// The longest authority file read. A record for one display is about 50
// bytes, and even a machine that has served thousands of sessions keeps a
// few kilobytes; a larger file is not an authority file anyone meant, and
// refusing it by its size costs nothing where reading it could cost seconds.
inline constexpr std::size_t max_authority_file = std::size_t{1} << 20;

struct CookieLookup {
    AuthorityStatus status = AuthorityStatus::no_file;
    Cookie cookie;  // present only when found (and even then it may be empty)
};

// Which file holds the cookies: $XAUTHORITY unless unset or empty, else
// $HOME/.Xauthority. Pure; false when neither gives a name that fits `path`.
bool authority_path(const char* xauthority, const char* home, std::array<char, 4096>& path) noexcept;

// The cookie for `display` from the file at `path`.
CookieLookup read_cookie_file(const char* path, const AuthorityAddress& address, std::uint32_t display,
                              Deadline deadline) noexcept;

// The same from the file the environment names.
CookieLookup read_cookie(const AuthorityAddress& address, std::uint32_t display, Deadline deadline) noexcept;

}  // namespace glimwerk::x11
