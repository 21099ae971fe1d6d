// Connecting to the X server over its Unix socket or TCP, and moving whole
// buffers over the socket, each bounded by the same deadline.
#include "platform/x11/transport.h"

#include <netdb.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace glimwerk::x11 {
namespace {

int new_socket(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

Reach reach_for(int error)
{
    switch (error) {
    case 0: return Reach::connected;
    // A Unix socket's listener whose backlog is full: the server is there.
    case EAGAIN: return Reach::busy;
    case ETIMEDOUT: return Reach::timed_out;
    default: return Reach::absent;
    }
}

// Connects a non-blocking socket, waiting for the connection until the deadline.
Reach connect_until(int fd, const sockaddr* address, socklen_t length, Deadline deadline)
{
    if (::connect(fd, address, length) == 0)
        return Reach::connected;
    // Interrupted, the connection goes on being made as if it were in progress.
    if (errno != EINPROGRESS && errno != EINTR)
        return reach_for(errno);
    switch (wait_for(fd, POLLOUT, deadline)) {
    case Wait::ready: break;
    case Wait::timed_out: return Reach::timed_out;
    case Wait::failed: return Reach::absent;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return Reach::absent;
    return reach_for(error);
}

AuthorityAddress this_machine(std::string_view host_name)
{
    AuthorityAddress address;
    address.family = AuthorityAddress::local;
    address.size = std::min(host_name.size(), address.bytes.size());
    std::copy_n(host_name.begin(), address.size, address.bytes.begin());
    return address;
}

AuthorityAddress with_bytes(std::uint16_t family, const void* bytes, std::size_t size)
{
    AuthorityAddress address;
    address.family = family;
    address.size = size;
    std::memcpy(address.bytes.data(), bytes, size);
    return address;
}

AuthorityAddress ipv4(const std::uint8_t* bytes, std::string_view host_name)
{
    if (bytes[0] == 127)
        return this_machine(host_name);
    return with_bytes(AuthorityAddress::internet, bytes, 4);
}

using HostName = char[AuthorityAddress::max_size + 1];

// This machine's name, under which its local cookies are filed; empty if it has none.
void read_host_name(HostName& name)
{
    std::memset(name, 0, sizeof name);
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
}

Channel connect_local(std::uint32_t display, Deadline deadline)
{
    Channel channel;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char path[sizeof address.sun_path];
    const int size = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%u", static_cast<unsigned>(display));
    for (const bool abstract : {true, false}) {
        // The abstract name's leading NUL, or the file name's trailing one.
        std::memset(address.sun_path, 0, sizeof address.sun_path);
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path, static_cast<std::size_t>(size));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
        Descriptor socket(new_socket(AF_UNIX));
        if (!socket) {
            channel.reach = Reach::no_resources;
            return channel;
        }
        channel.reach =
            connect_until(socket.get(), reinterpret_cast<const sockaddr*>(&address), length, deadline);
        if (channel.reach == Reach::connected) {
            HostName host_name;
            read_host_name(host_name);
            channel.socket = std::move(socket);
            channel.authority = this_machine(host_name);
            return channel;
        }
        // Only a name nobody listens on sends us on to the next one.
        if (channel.reach != Reach::absent)
            return channel;
    }
    return channel;
}

int family_hint(AddressFamily family)
{
    switch (family) {
    case AddressFamily::ipv4: return AF_INET;
    case AddressFamily::ipv6: return AF_INET6;
    case AddressFamily::any: break;
    }
    return AF_UNSPEC;
}

Channel connect_tcp(const DisplayName& name, Deadline deadline)
{
    Channel channel;
    // No server can listen on a display whose port would not fit.
    const std::uint64_t port = 6000 + std::uint64_t{name.display};
    if (port > 65535) {
        channel.reach = Reach::absent;
        return channel;
    }
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = family_hint(name.family);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    // As with Xlib, inet6/ for a host known by IPv4 addresses only reaches
    // them (as IPv4-mapped IPv6 addresses).
    if (name.family == AddressFamily::ipv6)
        hints.ai_flags |= AI_V4MAPPED;
    // No host: the loopback address.
    const char* host = name.host_name().empty() ? nullptr : name.host.data();
    addrinfo* found = nullptr;
    int status = 0;
    do
        status = getaddrinfo(host, service, &hints, &found);
    while (status == EAI_SYSTEM && errno == EINTR && Clock::now() < deadline);
    if (status != 0) {
        channel.reach = status == EAI_MEMORY ? Reach::no_resources : Reach::unknown_host;
        return channel;
    }
    HostName host_name;
    read_host_name(host_name);
    channel.reach = Reach::absent;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        Descriptor socket(new_socket(a->ai_family));
        if (!socket) {
            channel.reach = Reach::no_resources;
            continue;
        }
        channel.reach = connect_until(socket.get(), a->ai_addr, a->ai_addrlen, deadline);
        if (channel.reach == Reach::connected) {
            const int on = 1;
            setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            channel.socket = std::move(socket);
            channel.authority = authority_address(a->ai_addr, host_name);
            break;
        }
        if (channel.reach == Reach::timed_out)
            break;
        // EAGAIN from a TCP connect means this machine has no port left, not a busy server.
        if (channel.reach == Reach::busy)
            channel.reach = Reach::no_resources;
    }
    freeaddrinfo(found);
    return channel;
}

}  // namespace

AuthorityAddress authority_address(const sockaddr* peer, std::string_view host_name) noexcept
{
    if (peer->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(peer);
        return ipv4(reinterpret_cast<const std::uint8_t*>(&in->sin_addr), host_name);
    }
    if (peer->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(peer);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            return ipv4(bytes + 12, host_name);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return this_machine(host_name);
        return with_bytes(AuthorityAddress::internet6, bytes, 16);
    }
    return this_machine(host_name);
}

Channel connect_transport(const DisplayName& name, Deadline deadline) noexcept
{
    return name.route == Route::local ? connect_local(name.display, deadline) : connect_tcp(name, deadline);
}

namespace {

// What a socket's errno says about the transfer. EAGAIN means wait; EINTR, try again.
Transfer transfer_error(int error)
{
    return error == EPIPE || error == ECONNRESET ? Transfer::closed : Transfer::failed;
}

Transfer wait_result(Wait wait) { return wait == Wait::timed_out ? Transfer::timed_out : Transfer::failed; }

}  // namespace

Transfer send_all(int fd, Bytes data, Deadline deadline) noexcept
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_DONTWAIT too: even a descriptor someone left blocking must not block here.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return transfer_error(errno);
        if (const Wait wait = wait_for(fd, POLLOUT, deadline); wait != Wait::ready)
            return wait_result(wait);
    }
    return Transfer::done;
}

Transfer receive_exact(int fd, std::span<std::uint8_t> into, Deadline deadline) noexcept
{
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::recv(fd, into.data() + got, into.size() - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return Transfer::closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return transfer_error(errno);
        if (const Wait wait = wait_for(fd, POLLIN, deadline); wait != Wait::ready)
            return wait_result(wait);
    }
    return Transfer::done;
}

}  // namespace glimwerk::x11
