// Building the set-up request, parsing the server's answer with every length
// checked, and the bounded exchange of the two.
#include "platform/x11/setup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/x11/transport.h"

namespace glimwerk::x11 {
namespace {

// Opens an X11 connection on a socket that is already connected. handshake() drives it: it builds
// the request, sends it, reads the 8-byte header, sizes a buffer from the header's word count,
// reads the rest and hands the whole answer to parse_setup_reply(). That function checks the total
// size, then picks a path by the status byte; parse_accepted() and read_screen() share one reader,
// so each must consume exactly its own bytes. Integers travel in native byte order both ways, as
// the request's first byte announces.
constexpr std::uint8_t status_refused = 0;
constexpr std::uint8_t status_accepted = 1;
constexpr std::uint8_t status_authenticate = 2;
constexpr std::size_t header_size = 8;

// Rounds up to a multiple of 4: 18 gives 21 & ~3 = 20, and 16 stays 16.
std::size_t padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The type of `value` decides how many bytes go on the wire, hence the explicit 16-bit types at
// the calls. memcpy is used because `at` need not be aligned for T.
template <typename T> std::size_t put(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
    return sizeof value;
}

ServerReason reason_from(std::string_view text)
{
    ServerReason reason;
    // One byte is kept back for the terminating NUL, so at most 255 characters are copied.
    reason.size = std::min(text.size(), reason.text.size() - 1);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(reason.size), reason.text.begin(),
                   [](char c) {
                       const auto u = static_cast<unsigned char>(c);
                       return u < 0x20 || u == 0x7f ? ' ' : c;
                   });
    // Runs after the blanking, so trailing newlines and NUL padding go too: "No\n" becomes "No "
    // and then "No", size 2.
    while (reason.size > 0 && (reason.text[reason.size - 1] == ' '))
        --reason.size;
    reason.text[reason.size] = '\0';
    return reason;
}

// Callers pass only a transfer that did not finish; `done` has no set-up status of its own and
// falls through to `failed`.
SetupStatus status_for(Transfer transfer)
{
    switch (transfer) {
    case Transfer::done: break;
    case Transfer::timed_out: return SetupStatus::timed_out;
    case Transfer::closed: return SetupStatus::closed;
    case Transfer::failed: return SetupStatus::failed;
    }
    return SetupStatus::failed;
}

// The fixed part of each screen, then its depths, each with its visuals.
void read_screen(ByteReader& in, Screen& screen)
{
    screen.root = in.u32();
    in.skip(16);  // default colormap, white and black pixels, current input masks
    screen.width = in.u16();
    screen.height = in.u16();
    in.skip(8);  // size in millimetres, installed colormaps
    screen.root_visual = in.u32();
    in.skip(2);  // backing stores, save unders
    screen.root_depth = in.u8();
    const std::uint8_t depths = in.u8();
    // Testing in.ok() ends the loop at the first read that does not fit, instead of going on for
    // the count the server claimed.
    for (unsigned d = 0; d < depths && in.ok(); ++d) {
        in.skip(2);  // depth, unused
        const std::uint16_t visuals = in.u16();
        in.skip(4);
        // 24 bytes per visual; the largest count, 65535, gives 1572840 bytes.
        in.skip(std::size_t{visuals} * 24);
    }
}

// Expects the reader just past the status byte. The status stays `malformed` until the last check,
// so fields of `setup` may be filled in although the answer is rejected.
SetupReply parse_accepted(ByteReader& in)
{
    SetupReply reply;
    reply.status = SetupStatus::malformed;
    Setup& setup = reply.setup;
    in.skip(1);
    const std::uint16_t major = in.u16();
    in.skip(4);  // minor version, length
    in.skip(4);  // release number
    setup.resource_id_base = in.u32();
    setup.resource_id_mask = in.u32();
    in.skip(4);  // motion buffer size
    const std::uint16_t vendor = in.u16();
    setup.maximum_request_length = in.u16();
    setup.screen_count = in.u8();
    const std::uint8_t formats = in.u8();
    in.skip(4);  // image byte order, bitmap bit order, scanline unit and pad
    setup.min_keycode = in.u8();
    setup.max_keycode = in.u8();
    in.skip(4);
    // The fixed part ends at byte 40, so the vendor text starts on a 4-byte boundary. With 18
    // bytes of text it ends at 58, and the formats begin at 60.
    in.skip(vendor);
    in.align4();
    in.skip(std::size_t{formats} * 8);
    // The count is one byte, so `s` stays below the 255 entries of the array.
    for (unsigned s = 0; s < setup.screen_count && in.ok(); ++s)
        read_screen(in, setup.screens[s]);
    // Requiring nothing left over catches counts that are too small, as in.ok() catches those that
    // are too large.
    if (in.ok() && in.left() == 0 && major == 11 && setup.min_keycode <= setup.max_keycode)
        reply.status = SetupStatus::accepted;
    return reply;
}

}  // namespace

SetupRequest setup_request(Bytes auth_name, Bytes auth_data) noexcept
{
    SetupRequest request;
    // Returning with size 0 is unambiguous, since a request that was built has at least its 12
    // fixed bytes.
    if (auth_name.size() > SetupRequest::max_name || auth_data.size() > SetupRequest::max_data)
        return request;
    std::uint8_t* at = request.bytes.data();
    at[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    at += 2;
    at += put<std::uint16_t>(at, 11);
    at += put<std::uint16_t>(at, 0);
    at += put(at, static_cast<std::uint16_t>(auth_name.size()));
    at += put(at, static_cast<std::uint16_t>(auth_data.size()));
    at += 2;
    std::copy(auth_name.begin(), auth_name.end(), at);
    // The skipped padding is already zero from the array's initializer. Both limits are multiples
    // of 4, so padding cannot run past the array: an 18-byte name and 16 bytes of data give 12 +
    // 20 + 16 = 48.
    at += padded(auth_name.size());
    std::copy(auth_data.begin(), auth_data.end(), at);
    at += padded(auth_data.size());
    request.size = static_cast<std::size_t>(at - request.bytes.data());
    return request;
}

SetupReply parse_setup_reply(Bytes bytes) noexcept
{
    SetupReply reply;
    reply.status = SetupStatus::malformed;
    ByteReader in(bytes);
    const std::uint8_t status = in.u8();
    const std::uint8_t reason_size = in.u8();
    in.skip(4);
    const std::uint16_t words = in.u16();
    // The size must match exactly, not just suffice: a count of 2 words demands 16 bytes in total.
    if (!in.ok() || bytes.size() != header_size + std::size_t{words} * 4)
        return reply;
    switch (status) {
    case status_accepted: {
        // A fresh reader, because the accepted layout has fields of its own inside the 8 header
        // bytes, the major version among them.
        ByteReader whole(bytes);
        whole.skip(1);
        return parse_accepted(whole);
    }
    case status_refused: {
        const std::string_view text = in.text(reason_size);
        if (in.ok()) {
            reply.status = SetupStatus::refused;
            reply.reason = reason_from(text);
        }
        return reply;
    }
    case status_authenticate:
        reply.status = SetupStatus::authenticate;
        // No length byte is used here: the whole remainder is taken, and reason_from() drops its
        // zero padding as trailing space.
        reply.reason = reason_from(in.text(in.left()));
        return reply;
    default: return reply;
    }
}

SetupReply handshake(int fd, Bytes auth_name, Bytes auth_data, Deadline deadline) noexcept
{
    SetupReply failure;
    const SetupRequest request = setup_request(auth_name, auth_data);
    if (request.size == 0)
        return failure;
    const Transfer sent = send_all(fd, request.view(), deadline);
    // A server that refuses may say why and close before reading us: the
    // reason can still be waiting to be read.
    if (sent != Transfer::done && sent != Transfer::closed) {
        failure.status = status_for(sent);
        return failure;
    }

    std::uint8_t header[header_size];
    if (const Transfer got = receive_exact(fd, header, deadline); got != Transfer::done) {
        // When sending already found the connection closed, that is reported, even if this read
        // ended some other way.
        failure.status = status_for(sent == Transfer::closed ? sent : got);
        return failure;
    }
    // Checked before the length is used, so an unknown answer causes neither an allocation nor a
    // further wait.
    if (header[0] != status_refused && header[0] != status_accepted && header[0] != status_authenticate) {
        failure.status = SetupStatus::malformed;
        return failure;
    }
    std::uint16_t words = 0;
    std::memcpy(&words, header + 6, sizeof words);
    // At most max_setup_reply, which a 16-bit count cannot exceed.
    const std::size_t size = header_size + std::size_t{words} * 4;
    // The function is noexcept, so a throwing `new` would end the program; running out of memory
    // is returned as `failed` instead.
    const std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[size]);
    if (!reply)
        return failure;
    std::memcpy(reply.get(), header, header_size);
    if (const Transfer got =
            receive_exact(fd, std::span(reply.get() + header_size, size - header_size), deadline);
        got != Transfer::done) {
        failure.status = status_for(got);
        return failure;
    }
    return parse_setup_reply(Bytes(reply.get(), size));
}

}  // namespace glimwerk::x11
