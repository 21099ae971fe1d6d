// Time bounds for everything the x11 backend waits for, and the one rule for
// waiting on a descriptor: poll until it is ready or the deadline passes, and
// a signal that interrupts the wait (EINTR) restarts it with the time left.
//
// Nothing here raises SIGPIPE: every write of the backend is a send() with
// MSG_NOSIGNAL, so a peer that went away shows as EPIPE, never as a signal,
// and the host's signal dispositions and masks are never touched.
#pragma once

#include <chrono>

namespace glimwerk::x11 {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

enum class Wait {
    ready,      // the descriptor can do what was asked
    timed_out,  // the deadline passed first
    failed,     // poll() itself failed, or the descriptor is invalid
};

// Waits until `fd` reports any of `events` (POLLIN, POLLOUT) or an error or
// hang-up (which count as ready: the next call on it tells what happened),
// or until `deadline`. A deadline already passed still looks once.
Wait wait_for(int fd, short events, Deadline deadline);

}  // namespace glimwerk::x11
