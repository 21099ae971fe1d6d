// The connection's socket, owned by the backend: requests go out with
// send(), what the server sends is read into a buffer of our own and cut
// into whole packets, each checked against a size limit before it is used.
//
// Writes from several threads at once are safe under one rule: on an
// AF_UNIX stream socket a send() of at most a few hundred bytes with
// MSG_DONTWAIT is queued whole or not at all (the kernel refuses it with
// EAGAIN when it does not fit), so two such sends never interleave inside a
// request. Larger or TCP writes are made by one thread at a time, which
// waits for room and finishes what it started.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/x11/bytes.h"
#include "platform/x11/deadline.h"
#include "platform/x11/descriptor.h"

namespace glimwerk::x11 {

// What a write did.
enum class Sent {
    sent,    // all of it is in the socket
    full,    // the socket had no room: nothing went out
    broken,  // the connection is gone, or half a request went out and the rest cannot follow
};

class Wire {
  public:
    // The largest send() that goes whole or not at all on a Unix socket.
    static constexpr std::size_t atomic_limit = 512;
    // No reply or event of the protocol that the backend asks for comes
    // close; a longer one means the server lies about a length.
    static constexpr std::size_t longest_packet = std::size_t{4} << 20;

    // Takes the descriptor, and closes it even when there is no memory for
    // the buffer (the constructor throws then).
    explicit Wire(int fd);
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    int fd() const { return socket_.get(); }
    bool is_local() const { return local_; }

    // One send() without waiting, for at most atomic_limit bytes on a local
    // socket; safe from several threads at once. `requests` is the number of
    // requests in `bytes`, counted once they are in the socket.
    Sent send_whole_or_nothing(Bytes bytes, std::uint32_t requests);

    // Writes all of `bytes`, waiting for room until `deadline`. `full` when
    // nothing could go out by then; `broken` when part of it went out and
    // the rest could not. One thread at a time, with no
    // send_whole_or_nothing() under way.
    Sent send_all(Bytes bytes, std::uint32_t requests, Deadline deadline);

    // A writer about to call send_unlocked() without the lock announces
    // itself first (with the lock held), so that whoever writes with the
    // lock, or closes the socket, waits for it to finish.
    void begin_unlocked() { unlocked_writers_.fetch_add(1, std::memory_order_relaxed); }
    // send_whole_or_nothing(), and the writer's last touch of the wire: from
    // its return the wire may be closed.
    Sent send_unlocked(Bytes bytes, std::uint32_t requests);
    // Waits for the unlocked writes under way (each is one send()).
    void quiesce() const;
    // In a forked child: the threads that were writing are not there.
    void forget_unlocked_writers() { unlocked_writers_.store(0, std::memory_order_relaxed); }

    // Waits for room in the socket until `deadline`.
    Wait wait_writable(Deadline deadline) const;

    // Requests written since the connection opened, the set-up not counted;
    // the next request's sequence number is this plus one.
    std::uint64_t requests_written() const { return requests_.load(std::memory_order_acquire); }

    // Takes in what the server sent so far, without waiting; false when the
    // connection is closed or failed. One thread at a time.
    bool receive();
    // Waits until the server sends something or `deadline` passes, then
    // takes it in; false when the connection is closed or failed.
    bool receive_until(Deadline deadline);

    // The next whole packet received, or an empty span. It stays valid
    // until the next call of receive(), receive_until() or next_packet().
    Bytes next_packet();

    // The server sent a packet longer than longest_packet: from here on
    // nothing it sends can be trusted.
    bool lied() const { return lied_; }

  private:
    Descriptor socket_;
    bool local_;
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<int> unlocked_writers_{0};
    std::vector<std::uint8_t> in_;
    std::size_t begin_ = 0;  // first byte not yet handed out
    std::size_t end_ = 0;    // one past the last byte received
    bool lied_ = false;
};

// The size a packet that starts with `header` (at least 8 bytes) says it
// has: 32 bytes, and for a reply or a generic event 4 more per unit of its
// length field.
std::size_t packet_size(Bytes header);

}  // namespace glimwerk::x11
