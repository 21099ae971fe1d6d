// SendInput for X: one connection for the whole process, opened on first
// use, shared by every interpreter and thread, opened again after the
// server went away, and opened anew in a forked child. A call never raises,
// never lets an exception out, and never waits for the display for more
// than about a second.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>

#include "platform/input_status.h"
#include "platform/x11/connect_display.h"
#include "platform/x11/session.h"
#include "platform_input.h"

namespace glimwerk::x11 {
namespace {

constexpr auto call_budget = std::chrono::milliseconds(1000);

// A call holds the lock while it makes its requests, usually not while they
// are written. A thread that finds it taken yields the processor and tries
// again, a bounded number of times, before it goes to sleep: being put to
// sleep and woken costs more than a whole call, so with a plain mutex
// several threads would spend their time handing the lock over to each other
// (8 threads managed well under half of one thread's events per second that
// way).
class SessionLock {
  public:
    void lock()
    {
        for (int attempt = 0; attempt < tries_before_sleeping; ++attempt) {
            if (mutex_.try_lock())
                return;
            sched_yield();
        }
        mutex_.lock();
    }
    void unlock() { mutex_.unlock(); }

  private:
    static constexpr int tries_before_sleeping = 200;
    std::mutex mutex_;
};

SessionLock session_lock;
std::unique_ptr<Session> session;  // null while there is no usable display
std::uint64_t generation = 0;      // counts the sessions made, so a caller can tell its own from a later one
bool fork_handlers_set = false;

// No other thread can be inside a call while fork() copies the process, so
// the child finds the lock free and the connection in one piece. The child
// lets go of the parent's connection at once (even if it only exits) and
// opens its own on its first call.
void before_fork() { session_lock.lock(); }
void after_fork_in_parent() { session_lock.unlock(); }
void after_fork_in_child()
{
    if (session != nullptr) {
        session->forget();
        session.reset();
    }
    session_lock.unlock();
}

// A server that answers but cannot be used, or does not answer in time,
// would cost every call a new connection (and the time bound, for a silent
// one). The calls after such a failure do not try again for a while
// (doubling, up to a few seconds), so that a host's loop is not slowed down;
// a display with no server at all fails at once and is tried on every call.
constexpr auto first_backoff = std::chrono::milliseconds(1000);
constexpr auto longest_backoff = std::chrono::milliseconds(4000);
Clock::time_point retry_at;
Clock::duration backoff{};
// Why the last try to open a session failed, for input_ready().
SetupMessage last_failure;

// With the lock held.
std::unique_ptr<Session> open_session(Deadline deadline)
{
    if (Clock::now() < retry_at)
        return nullptr;
    if (!fork_handlers_set)
        fork_handlers_set = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    const char* display = std::getenv("DISPLAY");
    OpenedDisplay opened = connect_display(display, deadline);
    std::unique_ptr<Session> fresh;
    bool usable_failure = opened.failure != SetupFailure::absent;
    if (opened.ok()) {
        const char* why = nullptr;
        fresh = Session::open(std::move(opened), deadline, why);
        usable_failure = fresh == nullptr;
        if (fresh == nullptr)
            std::snprintf(last_failure.text.data(), last_failure.text.size(), "cannot use %.64s: %s", display,
                          why != nullptr ? why : "the set-up failed");
    } else {
        last_failure = opened.message;
    }
    if (fresh != nullptr || !usable_failure) {
        backoff = {};
    } else {
        backoff = std::clamp<Clock::duration>(backoff * 2, first_backoff, longest_backoff);
        retry_at = Clock::now() + backoff;
    }
    return fresh;
}

// With the lock held: closes the session there is (after any write under
// way) and puts `next` in its place. A session given up because its server
// lied is a server that answers but cannot be used: the calls after it back
// off as after a failed set-up, rather than connect again at once.
void replace_session(std::unique_ptr<Session> next)
{
    if (session != nullptr && session->server_lied()) {
        backoff = std::clamp<Clock::duration>(backoff * 2, first_backoff, longest_backoff);
        retry_at = Clock::now() + backoff;
        std::snprintf(last_failure.text.data(), last_failure.text.size(), "%s",
                      "the X server sent something malformed; the connection was closed");
    }
    session = std::move(next);
    ++generation;
}

// Sends the records on the session there is. Their requests are written
// after the lock is let go when they can be, so that threads write at the
// same time; the lock is held again on return unless that write went well.
Status send_once(std::span<const INPUT> records, Clock::time_point now, Deadline deadline,
                 std::unique_lock<SessionLock>& hold)
{
    Deferred deferred;
    const Status status = session->send(records, now, deadline, deferred);
    if (!deferred.pending())
        return status;
    const std::uint64_t sent_on = generation;
    hold.unlock();
    if (deferred.write())
        return Status::sent;
    hold.lock();
    if (generation != sent_on)
        // Another thread found the connection broken and made a new one.
        return session != nullptr ? send_once(records, Clock::now(), deadline, hold) : Status::dropped;
    return session->resend(deferred, deadline);
}

// A connection that turns out to be broken gets one fresh try, so the first
// call after the server came back is not lost.
bool deliver(std::span<const INPUT> records, Clock::time_point now, std::unique_lock<SessionLock>& hold)
{
    const Deadline deadline = now + call_budget;
    hold.lock();
    const bool fresh = session == nullptr;
    if (fresh)
        replace_session(open_session(deadline));
    if (session == nullptr)
        return false;
    Status status = send_once(records, now, deadline, hold);
    if (status == Status::broken && session->server_lied()) {
        replace_session(nullptr);  // and back off: the server is there but cannot be used
        return false;
    }
    if (status == Status::broken && !fresh) {
        replace_session(open_session(deadline));
        if (session == nullptr)
            return false;
        status = send_once(records, Clock::now(), deadline, hold);
    }
    if (status == Status::broken)
        replace_session(nullptr);
    return status == Status::sent;
}

// With the lock held: the session there is, or a new one.
Session* current_session(Deadline deadline)
{
    if (session == nullptr)
        replace_session(open_session(deadline));
    return session.get();
}

}  // namespace
}  // namespace glimwerk::x11

UINT SendInput(UINT count, LPINPUT records, int record_size)
{
    using namespace glimwerk::x11;
    if (record_size != static_cast<int>(sizeof(INPUT)) || records == nullptr || count == 0)
        return 0;
    std::unique_lock<SessionLock> hold(session_lock, std::defer_lock);
    try {
        return deliver(std::span<const INPUT>(records, count), Clock::now(), hold) ? count : 0;
    } catch (...) {
        // Out of memory, most likely: the input is lost, the host goes on.
        if (hold.owns_lock() && session != nullptr)
            replace_session(nullptr);
        return 0;
    }
}

BOOL GetCursorPos(LPPOINT point)
{
    using namespace glimwerk::x11;
    if (point == nullptr)
        return 0;
    try {
        std::lock_guard<SessionLock> hold(session_lock);
        Session* current = current_session(Clock::now() + call_budget);
        return current != nullptr && current->pointer_position(Clock::now() + call_budget, *point) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int GetSystemMetrics(int index)
{
    using namespace glimwerk::x11;
    try {
        std::lock_guard<SessionLock> hold(session_lock);
        Session* current = current_session(Clock::now() + call_budget);
        return current != nullptr ? current->metric(index, Clock::now() + call_budget) : 0;
    } catch (...) {
        return 0;
    }
}

bool glimwerk::input_ready(char* why, std::size_t size)
{
    using namespace glimwerk::x11;
    try {
        std::lock_guard<SessionLock> hold(session_lock);
        if (current_session(Clock::now() + call_budget) != nullptr)
            return true;
        if (why != nullptr && size > 0)
            std::snprintf(why, size, "%s",
                          last_failure.text[0] != '\0' ? last_failure.c_str() : "no X display");
        return false;
    } catch (...) {
        if (why != nullptr && size > 0)
            std::snprintf(why, size, "%s", "out of memory");
        return false;
    }
}

// X keys are named by keycode; a Windows scan code means nothing here.
UINT MapVirtualKeyW(UINT, UINT) { return 0; }
