// Reaching the server a display name points at before a deadline, and the
// whole writes and reads the set-up exchange makes on that socket. Sockets
// are non-blocking and close-on-exec; writes never raise SIGPIPE.
#pragma once

#include "platform/x11/authority.h"
#include "platform/x11/bytes.h"
#include "platform/x11/deadline.h"
#include "platform/x11/descriptor.h"
#include "platform/x11/display_name.h"

#include <sys/socket.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace glimwerk::x11 {

enum class Reach {
    connected,
    absent,        // nothing listens there: no socket, refused, no route, no port for the display
    unknown_host,  // the host name does not resolve
    busy,          // a local server whose queue of clients waiting to be accepted is full
    timed_out,     // the connection was not made before the deadline
    no_resources,  // no socket could be made (the descriptor limit), or no memory for the lookup
};

struct Channel {
    Reach reach = Reach::absent;
    Descriptor socket;           // open only when connected
    AuthorityAddress authority;  // what the cookie is filed under, when connected
};

// The local server: the abstract socket "@/tmp/.X11-unix/X<display>" first,
// as servers listen there too and no file can stand in its way, then the
// socket file. TCP: every address the host resolves to, on port 6000 +
// display, with TCP_NODELAY. The host name's lookup (getaddrinfo) is the one
// step the deadline cannot bound; a numeric address needs no lookup.
Channel connect_transport(const DisplayName& name, Deadline deadline) noexcept;

// Pure: what a connection's cookie is filed under. Local sockets and
// loopback addresses count as this machine, filed under its host name;
// other IPv4 peers under their 4 bytes, IPv6 peers under their 16 (an
// IPv4-mapped one as IPv4).
AuthorityAddress authority_address(const sockaddr* peer, std::string_view host_name) noexcept;

enum class Transfer {
    done,
    timed_out,  // the deadline passed first
    closed,     // the peer closed or reset the connection
    failed,     // any other error of the socket
};

// All of `data`, or the reason it could not go before the deadline.
Transfer send_all(int fd, Bytes data, Deadline deadline) noexcept;

// Exactly `into.size()` bytes, or the reason they did not come in time.
Transfer receive_exact(int fd, std::span<std::uint8_t> into, Deadline deadline) noexcept;

}  // namespace glimwerk::x11
