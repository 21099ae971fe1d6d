// Opening an X connection within a time bound. xcb_connect alone can block
// forever (a server that accepts and never answers), so the socket and the
// set-up exchange are done here, and the connection handed to libxcb.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <signal.h>
#include <thread>

namespace glimwerk::x11 {

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, for poll(); 0 once it has passed.
int milliseconds_left(Clock::time_point deadline);

// Blocks SIGPIPE on this thread while libxcb writes, so a server that went
// away cannot kill the host; a SIGPIPE raised meanwhile is consumed. The
// host's own signal dispositions are never touched.
class SigpipeGuard {
  public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    // Only a failed write raises SIGPIPE: the guard looks for a pending one
    // (and pays for the look) only when told that one may have failed.
    void consume_pending() { failed_ = true; }

  private:
    sigset_t previous_;
    bool failed_ = false;
};

// Shuts a socket down at a deadline unless dismissed first; libxcb's pending
// read or write then fails and the connection reports an error.
class SocketWatchdog {
  public:
    SocketWatchdog(int fd, Clock::time_point deadline);
    ~SocketWatchdog();
    SocketWatchdog(const SocketWatchdog&) = delete;
    SocketWatchdog& operator=(const SocketWatchdog&) = delete;

  private:
    int fd_;
    std::mutex lock_;
    std::condition_variable dismissed_;
    bool done_ = false;
    std::thread thread_;
};

struct OpenedDisplay {
    xcb_connection_t* connection = nullptr;  // null when nothing could be opened
    int screen = 0;
    // Still armed: the caller finishes its own set-up (the round trips it
    // needs) before the deadline, then drops it.
    std::unique_ptr<SocketWatchdog> watchdog;
};

// Parses `name` as $DISPLAY does ("host:display.screen", empty host = local
// socket), connects and authenticates with the cookie from XAUTHORITY or
// ~/.Xauthority. Never prints, never raises.
OpenedDisplay open_display(const char* name, Clock::time_point deadline);

}  // namespace glimwerk::x11
