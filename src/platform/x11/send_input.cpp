// SendInput for X: one connection for the whole process, opened on first
// use, shared by every interpreter and thread, opened again after the server
// went away, and opened anew in a forked child. A call never raises and
// never waits for the display for more than about a second.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/x11/connect.h"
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

// A server that accepts and never answers costs a call the whole time
// bound. The calls after such a one do not try again for a while (doubling,
// up to a few seconds), so that a host's loop is not slowed to one call a
// second; a server that is simply not there fails at once and is tried on
// every call.
constexpr auto slow_failure = std::chrono::milliseconds(500);
constexpr auto longest_backoff = std::chrono::milliseconds(4000);
Clock::time_point retry_at;
Clock::duration backoff{};

// With the lock held.
std::unique_ptr<Session> open_session(Clock::time_point deadline)
{
    const auto start = Clock::now();
    if (start < retry_at)
        return nullptr;
    if (!fork_handlers_set)
        fork_handlers_set = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    SigpipeGuard guard;
    guard.consume_pending();
    std::unique_ptr<Session> opened = Session::open(deadline);
    const auto now = Clock::now();
    if (opened != nullptr || now - start < slow_failure) {
        backoff = {};
    } else {
        backoff = std::clamp<Clock::duration>(backoff * 2, call_budget, longest_backoff);
        retry_at = now + backoff;
    }
    return opened;
}

std::uint64_t generation = 0;  // counts the sessions made, so a caller can tell its own from a later one

// With the lock held: closes the session there is (after any write under
// way) and puts `next` in its place.
void replace_session(std::unique_ptr<Session> next)
{
    session = std::move(next);
    ++generation;
}

// Sends one record on the session there is. Its requests are written after
// the lock is let go, when they can be, so that threads write at the same
// time; the lock is held again on return unless that write went well.
Session::Outcome send_one(const INPUT& record, Clock::time_point deadline,
                          std::unique_lock<SessionLock>& hold)
{
    Session::Direct direct;
    const Session::Outcome outcome = session->send(record, deadline, direct);
    if (outcome != Session::Outcome::direct)
        return outcome;
    const std::uint64_t sent_on = generation;
    hold.unlock();
    if (direct.write())
        return Session::Outcome::sent;
    hold.lock();
    if (generation != sent_on)
        // Another thread found the connection broken and made a new one.
        return session != nullptr ? send_one(record, deadline, hold) : Session::Outcome::dropped;
    return session->send_again(direct, deadline);
}

// One record: a connection that turns out to be broken gets one fresh try,
// so the first call after the server came back is not lost.
bool deliver(const INPUT& record, Clock::time_point deadline, std::unique_lock<SessionLock>& hold)
{
    if (!hold.owns_lock())
        hold.lock();
    const bool fresh = session == nullptr;
    if (fresh)
        replace_session(open_session(deadline));
    if (session == nullptr)
        return false;
    Session::Outcome outcome = send_one(record, deadline, hold);
    if (outcome == Session::Outcome::broken && !fresh) {
        replace_session(open_session(deadline));
        if (session == nullptr)
            return false;
        outcome = send_one(record, deadline, hold);
    }
    if (outcome == Session::Outcome::broken)
        replace_session(nullptr);
    return outcome == Session::Outcome::sent;
}

}  // namespace
}  // namespace glimwerk::x11

UINT SendInput(UINT count, LPINPUT records, int record_size)
{
    using namespace glimwerk::x11;
    if (record_size != static_cast<int>(sizeof(INPUT)) || records == nullptr)
        return 0;
    const auto deadline = Clock::now() + call_budget;
    std::unique_lock<SessionLock> hold(session_lock, std::defer_lock);
    UINT sent = 0;
    for (UINT i = 0; i < count; ++i)
        sent += deliver(records[i], deadline, hold) ? 1 : 0;
    return sent;
}
