// Finding the display's cookie in the authority file, reading the file only
// when it is safe to: opened without blocking, checked on the descriptor
// itself (no gap between a check and the open), bounded in size and time.
#include "platform/x11/authority.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/x11/descriptor.h"

namespace glimwerk::x11 {
namespace {

// The authority file is big-endian on every machine, while ByteReader::u16 reads the host's order,
// so the value is put together from single bytes: 01 00 gives 256, the local family.
std::uint16_t big_endian_u16(ByteReader& in)
{
    const Bytes two = in.bytes(2);
    // The test for empty must come before the indexing: a short read yields an empty span, gives 0
    // here and leaves the reader marked.
    return two.empty() ? 0 : static_cast<std::uint16_t>(two[0] << 8 | two[1]);
}

// An empty result is ambiguous: a field of length 0 leaves the reader ok, a field cut short does
// not. Only ok() tells them apart.
Bytes counted(ByteReader& in) { return in.bytes(big_endian_u16(in)); }

bool same(Bytes a, Bytes b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool same(Bytes a, std::string_view b)
{
    return same(a, Bytes(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
}

}  // namespace

std::optional<Bytes> find_cookie(Bytes file, const AuthorityAddress& address,
                                 std::string_view display) noexcept
{
    ByteReader in(file);
    for (;;) {
        const std::uint16_t family = big_endian_u16(in);
        const Bytes entry_address = counted(in);
        const Bytes number = counted(in);
        const Bytes name = counted(in);
        const Bytes data = counted(in);
        // One check covers the whole record, before any field is compared. It also ends the loop:
        // each pass either consumes at least ten bytes (the family and four lengths) or fails
        // here, as it does at the end of the file.
        if (!in.ok())
            return std::nullopt;
        const bool address_matches = family == AuthorityAddress::wild ||
                                     (family == address.family && same(entry_address, address.address()));
        const bool display_matches = number.empty() || same(number, display);
        // The result is a view into `file`, so the caller must keep that buffer alive. It may be
        // empty when the record's data has length 0.
        if (address_matches && display_matches && same(name, cookie_name))
            return data;
    }
}

bool authority_path(const char* xauthority, const char* home, std::array<char, 4096>& path) noexcept
{
    // Stays -1 when neither variable names anything, which the final test refuses.
    int length = -1;
    if (xauthority != nullptr && *xauthority != '\0')
        length = std::snprintf(path.data(), path.size(), "%s", xauthority);
    else if (home != nullptr && *home != '\0')
        length = std::snprintf(path.data(), path.size(), "%s/.Xauthority", home);
    // snprintf returns the length it wanted to write, so 4096 or more means the path was cut, and
    // a cut path could name a different file.
    return length > 0 && static_cast<std::size_t>(length) < path.size();
}

CookieLookup read_cookie_file(const char* path, const AuthorityAddress& address, std::uint32_t display,
                              Deadline deadline) noexcept
{
    CookieLookup lookup;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file)
        return lookup;
    struct stat about {};
    if (fstat(file.get(), &about) != 0) {
        lookup.status = AuthorityStatus::read_failed;
        return lookup;
    }
    if (!S_ISREG(about.st_mode)) {
        lookup.status = AuthorityStatus::not_regular;
        return lookup;
    }
    // st_size is signed: the negative case is ruled out before the cast, which would turn it into
    // a huge number.
    if (about.st_size < 0 || static_cast<std::uint64_t>(about.st_size) > max_authority_file) {
        lookup.status = AuthorityStatus::too_large;
        return lookup;
    }

    const auto size = static_cast<std::size_t>(about.st_size);
    // The function is noexcept, so a throwing allocation would end the process; this one yields
    // null and becomes read_failed.
    const std::unique_ptr<std::uint8_t[]> contents(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
    if (!contents) {
        lookup.status = AuthorityStatus::read_failed;
        return lookup;
    }
    // A file that shrank since fstat is read as far as it goes; one that grew,
    // as far as it was.
    constexpr std::size_t chunk = std::size_t{64} * 1024;
    std::size_t got = 0;
    while (got < size) {
        // Checked before each read of at most 64 KiB, so a file of 1 MiB meets the deadline at
        // least 16 times. A read already under way is not interrupted.
        if (Clock::now() >= deadline) {
            lookup.status = AuthorityStatus::timed_out;
            return lookup;
        }
        const ssize_t n = ::read(file.get(), contents.get() + got, std::min(chunk, size - got));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            lookup.status = AuthorityStatus::read_failed;
            return lookup;
        }
        got += static_cast<std::size_t>(n);
    }

    char number[16];
    // The file keeps the display number as decimal text. The largest 32-bit value has ten digits,
    // so it fits with its terminator.
    const int digits = std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(display));
    // Only the `got` bytes really read are parsed. The result points into `contents`, so it has to
    // be copied out before this function returns.
    const std::optional<Bytes> data = find_cookie(Bytes(contents.get(), got), address,
                                                  std::string_view(number, static_cast<std::size_t>(digits)));
    if (!data) {
        lookup.status = AuthorityStatus::no_entry;
        return lookup;
    }
    // Guards the copy below: 256 bytes just fit the array, 257 are refused.
    if (data->size() > Cookie::max_size) {
        lookup.status = AuthorityStatus::too_long;
        return lookup;
    }
    std::copy(data->begin(), data->end(), lookup.cookie.bytes.begin());
    lookup.cookie.size = data->size();
    lookup.status = AuthorityStatus::found;
    return lookup;
}

CookieLookup read_cookie(const AuthorityAddress& address, std::uint32_t display, Deadline deadline) noexcept
{
    std::array<char, 4096> path;
    if (!authority_path(std::getenv("XAUTHORITY"), std::getenv("HOME"), path))
        return {};
    return read_cookie_file(path.data(), address, display, deadline);
}

}  // namespace glimwerk::x11
