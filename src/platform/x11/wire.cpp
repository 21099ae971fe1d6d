// Writing requests and reading packets on the connection's socket.
#include "platform/x11/wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace glimwerk::x11 {
namespace {

// Moves requests out and packets in over one socket. Writers go through send_once() and add to the
// request count only when all their bytes are in the socket, so sequence numbers derived from it
// stay in step. On the way in, receive() appends to a buffer whose unread part lies between begin_
// and end_, and next_packet() cuts packets from its front. Callers alternate the two: receive()
// can stop at a full buffer, and taking packets out makes room again.
constexpr std::size_t initial_buffer = std::size_t{64} * 1024;
constexpr std::uint8_t reply_type = 1;
constexpr std::uint8_t generic_event_type = 35;

// A failed getsockname() counts as not local, which keeps such a socket off the whole-or-nothing
// path.
bool is_local_socket(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.ss_family == AF_UNIX;
}

// One send(): the bytes that went out, 0 when the socket is full, -1 when
// the connection failed.
ssize_t send_once(int fd, Bytes bytes)
{
    for (;;) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

}  // namespace

std::size_t packet_size(Bytes header)
{
    // The top bit marks an event sent by another client, so it is masked off for the event test;
    // replies are matched on the full byte. A reply with 2 units is 32 + 8 = 40 bytes.
    const std::uint8_t type = header[0] & 0x7f;
    if (header[0] != reply_type && type != generic_event_type)
        return 32;
    std::uint32_t units;
    std::memcpy(&units, header.data() + 4, sizeof units);
    return 32 + std::size_t{units} * 4;
}

// The buffer is resized, not reserved, because receive() takes in_.size() as the room available.
Wire::Wire(int fd) : socket_(fd), local_(is_local_socket(fd)) { in_.resize(initial_buffer); }

Sent Wire::send_whole_or_nothing(Bytes bytes, std::uint32_t requests)
{
    const ssize_t n = send_once(socket_.get(), bytes);
    if (n == static_cast<ssize_t>(bytes.size())) {
        requests_.fetch_add(requests, std::memory_order_release);
        return Sent::sent;
    }
    // A short write is `broken`: part of a request is in the stream, and another writer's bytes
    // could follow it.
    return n == 0 ? Sent::full : Sent::broken;
}

Sent Wire::send_unlocked(Bytes bytes, std::uint32_t requests)
{
    const Sent sent = send_whole_or_nothing(bytes, requests);
    // Comes after the count is updated, and with release order, so a thread returning from
    // quiesce() sees that count. It runs whatever the result, or quiesce() would wait forever.
    unlocked_writers_.fetch_sub(1, std::memory_order_release);
    return sent;
}

void Wire::quiesce() const
{
    while (unlocked_writers_.load(std::memory_order_acquire) != 0)
        sched_yield();
}

Sent Wire::send_all(Bytes bytes, std::uint32_t requests, Deadline deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send_once(socket_.get(), bytes.subspan(done));
        if (n < 0)
            return Sent::broken;
        done += static_cast<std::size_t>(n);
        if (done == bytes.size())
            break;
        // With nothing sent the stream is still at a request boundary and the caller may try
        // again; after a partial write it is not.
        if (wait_writable(deadline) != Wait::ready)
            return done == 0 ? Sent::full : Sent::broken;
    }
    requests_.fetch_add(requests, std::memory_order_release);
    return Sent::sent;
}

Wait Wire::wait_writable(Deadline deadline) const { return wait_for(socket_.get(), POLLOUT, deadline); }

bool Wire::receive()
{
    for (;;) {
        if (end_ == in_.size()) {
            // Make room: first by moving what is left to the front, then, for
            // a packet longer than the buffer, by growing it to that packet.
            if (begin_ > 0) {
                std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            } else {
                // Reached when unread data fills the buffer from its start. In a 65536-byte
                // buffer, a first packet of 100032 bytes grows it to 100032; one that already fits
                // has to be taken out first.
                const std::size_t wanted = end_ >= 8 ? packet_size(Bytes(in_).first(8)) : 0;
                if (wanted <= in_.size() || wanted > longest_packet)
                    return true;  // next_packet() hands out or refuses what is there
                in_.resize(wanted);
            }
        }
        const ssize_t n = ::recv(socket_.get(), in_.data() + end_, in_.size() - end_, MSG_DONTWAIT);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Passing the deadline is not a failure: receive() then finds nothing to read and returns true.
bool Wire::receive_until(Deadline deadline)
{
    if (wait_for(socket_.get(), POLLIN, deadline) == Wait::failed)
        return false;
    return receive();
}

Bytes Wire::next_packet()
{
    const std::size_t have = end_ - begin_;
    if (lied_ || have < 32)
        return {};
    const Bytes rest = Bytes(in_).subspan(begin_, have);
    const std::size_t size = packet_size(rest);
    if (size > longest_packet) {
        lied_ = true;
        return {};
    }
    // An incomplete packet stays in the buffer until later calls of receive() bring the rest.
    if (have < size)
        return {};
    begin_ += size;
    // Rewinding an emptied buffer spares receive() a move. The bytes are untouched, so the span
    // returned below still holds the packet.
    if (begin_ == end_)
        begin_ = end_ = 0;
    return rest.first(size);
}

}  // namespace glimwerk::x11
