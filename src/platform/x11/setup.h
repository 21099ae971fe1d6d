// The connection set-up: the request a client opens with, the server's answer
// read within the deadline, and a parser that checks every length in it
// against the bytes received before it uses a field.
#pragma once

#include "platform/x11/bytes.h"
#include "platform/x11/deadline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glimwerk::x11 {

struct Screen {
    std::uint32_t root = 0;
    std::uint32_t root_visual = 0;
    std::uint16_t width = 0;  // pixels
    std::uint16_t height = 0;
    std::uint8_t root_depth = 0;
};

// What the backend keeps of an accepted set-up.
struct Setup {
    std::uint32_t resource_id_base = 0;
    std::uint32_t resource_id_mask = 0;
    std::uint16_t maximum_request_length = 0;  // in 4-byte units
    std::uint8_t min_keycode = 0;
    std::uint8_t max_keycode = 0;
    std::uint8_t screen_count = 0;
    std::array<Screen, 255> screens{};  // the count is one byte
};

enum class SetupStatus {
    accepted,
    refused,       // the server said no, and why
    authenticate,  // the server asks for an authentication exchange we do not make
    malformed,     // the answer is not a set-up reply, or its lengths lie
    timed_out,     // the request or the answer did not go through before the deadline
    closed,        // the server closed the connection
    failed,        // a socket error, or no memory for the answer
};

// The server's reason for a refusal, cut to a length fit for a message, with
// control characters blanked and trailing space dropped. Never printed here.
struct ServerReason {
    std::array<char, 256> text{};
    std::size_t size = 0;

    std::string_view view() const { return {text.data(), size}; }
};

struct SetupReply {
    SetupStatus status = SetupStatus::failed;
    Setup setup;          // when accepted
    ServerReason reason;  // when refused or authenticate
};

// The request: our own byte order ('l' or 'B'; the server then answers in
// it), protocol 11.0, the authorization's name and data, each padded to 4.
struct SetupRequest {
    static constexpr std::size_t max_name = 64;
    static constexpr std::size_t max_data = 256;

    std::array<std::uint8_t, 12 + max_name + max_data> bytes{};
    std::size_t size = 0;  // 0 when the name or data is too long

    Bytes view() const { return Bytes(bytes.data(), size); }
};

SetupRequest setup_request(Bytes auth_name, Bytes auth_data) noexcept;

// The largest answer there can be: an 8-byte header and a 16-bit count of
// 4-byte words.
inline constexpr std::size_t max_setup_reply = 8 + 65535 * 4;

// Pure. `reply` is the whole answer: header and the rest. Accepted only when
// every list fits, the lists end exactly where the header's length says, the
// protocol is 11 and the keycode range is a range.
SetupReply parse_setup_reply(Bytes reply) noexcept;

// Writes the request on a connected socket, reads the 8-byte header and then
// the length it gives, and parses the answer; all before `deadline`.
SetupReply handshake(int fd, Bytes auth_name, Bytes auth_data, Deadline deadline) noexcept;

}  // namespace glimwerk::x11
