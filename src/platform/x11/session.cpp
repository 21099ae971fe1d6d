// Turning input records into XTest requests on one connection.
//
// The requests are written straight to the socket, one send() per record
// with MSG_NOSIGNAL: through libxcb each event would cost a poll() and a
// writev(), and two more syscalls to keep SIGPIPE from the host, and a server
// that stops reading would block the call inside libxcb. libxcb lends us the
// socket (xcb_take_socket) and asks for it back when it has a request of its
// own; we then tell it how many requests we wrote, so its sequence numbers
// stay right.
#include "platform/x11/session.h"

#include <xcb/xcbext.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>

namespace glimwerk::x11 {
namespace {

constexpr auto goodbye_budget = std::chrono::milliseconds(1000);
// How often the events the server sent us are looked at: only keymap changes
// matter, and reading on every call would cost a syscall each.
constexpr auto read_interval = std::chrono::milliseconds(20);
// libxcb can tell which request an answer belongs to only if one of every
// 65536 requests gets an answer.
constexpr std::uint32_t requests_per_sync = 60000;

// 0..65535 across the screen, whatever the script passed: pixel = v * size / 65536.
std::int16_t to_pixels(LONG value, std::uint16_t size)
{
    const std::int64_t v = std::clamp<std::int64_t>(value, 0, 65535);
    return static_cast<std::int16_t>(v * size / 65536);
}

// XTest moves are 16-bit; the server confines the pointer to the screen.
std::int16_t to_delta(LONG value)
{
    using Limits = std::numeric_limits<std::int16_t>;
    return static_cast<std::int16_t>(std::clamp<LONG>(value, Limits::min(), Limits::max()));
}

const xcb_screen_t* find_screen(xcb_connection_t* connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0; --number, xcb_screen_next(&it))
        if (number == 0)
            return it.data;
    return nullptr;
}

struct ButtonFlags {
    DWORD down;
    DWORD up;
    std::uint8_t button;
};

// In the order Windows applies them when one record carries several.
constexpr ButtonFlags button_flags[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 3},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 2},
};

// Waits, until `deadline` at most, for the answer to one request.
void await_reply(xcb_connection_t* connection, unsigned int sequence, Clock::time_point deadline)
{
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
            std::free(reply);
            std::free(error);
            return;
        }
        const int left = milliseconds_left(deadline);
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (left == 0 || xcb_connection_has_error(connection) || poll(&readable, 1, left) <= 0)
            return;
    }
}

}  // namespace

std::unique_ptr<Session> Session::open(Clock::time_point deadline)
{
    OpenedDisplay opened = open_display(std::getenv("DISPLAY"), deadline);
    if (opened.connection == nullptr)
        return nullptr;
    Connection connection(opened.connection);
    const xcb_screen_t* screen = find_screen(connection.get(), opened.screen);
    // Asked now, within the time bound, as the opcode goes into every event.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection.get(), &xcb_test_id);
    if (screen == nullptr || xtest == nullptr || !xtest->present)
        return nullptr;
    std::unique_ptr<Session> session(new Session(std::move(connection), *screen, xtest->major_opcode));
    // Still under the watchdog: the keymap's fetch waits without a bound.
    session->keymap_.load();
    const bool loaded = !xcb_connection_has_error(session->connection_.get());
    opened.watchdog.reset();
    if (!loaded || !session->take_socket()) {
        session->healthy_ = false;
        return nullptr;
    }
    return session;
}

namespace {

bool is_local(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.ss_family == AF_UNIX;
}

}  // namespace

Session::Session(Connection connection, const xcb_screen_t& screen, std::uint8_t xtest_opcode)
    : connection_(std::move(connection)), fd_(xcb_get_file_descriptor(connection_.get())), root_(screen.root),
      width_(screen.width_in_pixels), height_(screen.height_in_pixels), xtest_opcode_(xtest_opcode),
      keymap_(connection_.get()), local_(is_local(fd_)), next_read_(Clock::now() + read_interval)
{
}

// A server may drop the last requests of a client that closes right after
// sending them; one answered request first makes sure it has them all.
Session::~Session()
{
    quiesce();
    xcb_key_symbols_free(fetching_);
    if (!healthy_ || xcb_connection_has_error(connection_.get()))
        return;
    const auto deadline = Clock::now() + goodbye_budget;
    if (writable(deadline) != Outcome::sent)
        return;
    SigpipeGuard guard;
    guard.consume_pending();
    const unsigned int sequence = xcb_get_input_focus(connection_.get()).sequence;
    xcb_flush(connection_.get());
    await_reply(connection_.get(), sequence, deadline);
}

void Session::forget()
{
    healthy_ = false;
    in_flight_ = 0;  // the threads that were writing are not in the child
    // xcb_disconnect shuts the socket down, for the parent too; with
    // /dev/null under the descriptor's number it frees only our copy.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && dup3(null, fd_, O_CLOEXEC) >= 0) {
        close(null);
        return;
    }
    if (null >= 0)
        close(null);
    static_cast<void>(connection_.release());  // leaked rather than shut down
}

Session::Outcome Session::send(const INPUT& record, Clock::time_point deadline, Direct& direct)
{
    if (Clock::now() >= next_read_) {
        const Outcome read = read_events(deadline);
        if (read != Outcome::sent)
            return read;
    }
    Batch batch;
    if (record.type == INPUT_MOUSE) {
        add_mouse(batch, record.mi);
    } else if (record.type == INPUT_KEYBOARD) {
        const Outcome looked_up = add_key(batch, record.ki, deadline);
        if (looked_up != Outcome::sent)
            return looked_up;
    }
    if (batch.size == 0)
        return Outcome::sent;
    if (!goes_direct(batch))
        return write(batch, deadline);
    unreported_ += static_cast<std::uint64_t>(batch.size);
    since_reply_ += static_cast<std::uint32_t>(batch.size);
    note_sent(batch);
    in_flight_.fetch_add(1, std::memory_order_relaxed);
    direct.session_ = this;
    direct.batch_ = batch;
    return Outcome::direct;
}

// The usual case: nothing owed, the server reading, no request of libxcb's
// due, and a socket that cannot take half of a send().
bool Session::goes_direct(const Batch& batch) const
{
    return local_ && owns_socket_ && !stalled_ && owed_.none() &&
           since_reply_ + static_cast<std::uint32_t>(batch.size) <= requests_per_sync;
}

bool Session::Direct::write()
{
    const auto* bytes = reinterpret_cast<const char*>(batch_.requests);
    const auto size = static_cast<ssize_t>(sizeof(Request) * static_cast<std::size_t>(batch_.size));
    ssize_t n;
    do
        n = ::send(session_->fd_, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    cut_ = n > 0 && n < size;
    if (n <= 0)
        session_->unsent_.fetch_add(static_cast<std::uint32_t>(batch_.size), std::memory_order_relaxed);
    // The last touch of the session: from here it may be closed.
    session_->in_flight_.fetch_sub(1, std::memory_order_release);
    return n == size;
}

// Before the count of requests written goes to libxcb, or a failed Direct
// write is sent again: those that did not go out are taken off it.
void Session::take_back_unsent()
{
    const std::uint32_t unsent = unsent_.exchange(0, std::memory_order_relaxed);
    unreported_ -= unsent;
    since_reply_ -= std::min(since_reply_, unsent);
}

Session::Outcome Session::send_again(const Direct& direct, Clock::time_point deadline)
{
    if (direct.cut_) {
        healthy_ = false;
        return Outcome::broken;
    }
    // It was counted as sent; it was not.
    take_back_unsent();
    const Batch& batch = direct.batch_;
    for (int i = 0; i < batch.size; ++i) {
        const int slot = slot_of(batch.requests[i]);
        if (slot >= 0)
            down_[static_cast<std::size_t>(slot)] = is_release(batch.requests[i]);
    }
    return write(batch, deadline);
}

void Session::quiesce() const
{
    while (in_flight_.load(std::memory_order_acquire) != 0)
        sched_yield();
}

void Session::add_mouse(Batch& batch, const MOUSEINPUT& mouse) const
{
    if (mouse.dwFlags & MOUSEEVENTF_MOVE) {
        if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE)
            add(batch, XCB_MOTION_NOTIFY, 0, root_, to_pixels(mouse.dx, width_),
                to_pixels(mouse.dy, height_));
        else
            add(batch, XCB_MOTION_NOTIFY, 1, XCB_NONE, to_delta(mouse.dx), to_delta(mouse.dy));
    }
    for (const ButtonFlags& b : button_flags) {
        if (mouse.dwFlags & b.down)
            add(batch, XCB_BUTTON_PRESS, b.button, XCB_NONE, 0, 0);
        if (mouse.dwFlags & b.up)
            add(batch, XCB_BUTTON_RELEASE, b.button, XCB_NONE, 0, 0);
    }
}

Session::Outcome Session::add_key(Batch& batch, const KEYBDINPUT& key, Clock::time_point deadline)
{
    const bool up = key.dwFlags & KEYEVENTF_KEYUP;
    xcb_keycode_t keycode = 0;
    const auto look_up = [&] {
        keycode = up ? keymap_.release(key.wVk) : keymap_.press(key.wVk);
        return true;
    };
    if (keymap_.needs_server(key.wVk, up)) {
        // Fetching the keymap or binding a spare keycode: libxcb's requests.
        const Outcome bound = through_libxcb(deadline, look_up);
        if (bound != Outcome::sent)
            return bound;
    } else {
        look_up();
    }
    if (keycode != 0)
        add(batch, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, keycode, XCB_NONE, 0, 0);
    return Outcome::sent;
}

void Session::add(Batch& batch, std::uint8_t type, std::uint8_t detail, xcb_window_t root, std::int16_t x,
                  std::int16_t y) const
{
    Request& r = batch.requests[batch.size++];
    r = Request{};
    r.major_opcode = xtest_opcode_;
    r.minor_opcode = XCB_TEST_FAKE_INPUT;
    r.length = sizeof(Request) / 4;
    r.type = type;
    r.detail = detail;
    r.time = XCB_CURRENT_TIME;
    r.root = root;
    r.rootX = x;
    r.rootY = y;
}

// When the socket is full the server has stopped reading: wait for room
// until the deadline, and after that let records go at once, without
// waiting, until one fits again. A release let go that way is owed: the
// server still holds the key or button down, so the release is sent before
// anything else once the server reads again.
Session::Outcome Session::write(const Batch& batch, Clock::time_point deadline)
{
    while (owed_.any()) {
        Batch owed;
        for (std::size_t slot = 0; slot < owed_.size() && owed.size < Batch::capacity; ++slot) {
            if (!owed_[slot])
                continue;
            if (slot < first_button_slot)
                add(owed, XCB_KEY_RELEASE, static_cast<std::uint8_t>(slot), XCB_NONE, 0, 0);
            else
                add(owed, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(slot - first_button_slot), XCB_NONE,
                    0, 0);
        }
        const Outcome paid = send_batch(owed, deadline);
        if (paid != Outcome::sent) {
            if (paid == Outcome::dropped)
                note_dropped(batch);
            return paid;
        }
    }
    const Outcome outcome = send_batch(batch, deadline);
    if (outcome == Outcome::dropped)
        note_dropped(batch);
    return outcome;
}

// Where a key or button request's detail is kept in down_ and owed_; -1 for a move.
int Session::slot_of(const Request& request)
{
    switch (request.type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: return request.detail;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return static_cast<int>(first_button_slot) + request.detail;
    default: return -1;
    }
}

bool Session::is_release(const Request& request)
{
    return request.type == XCB_KEY_RELEASE || request.type == XCB_BUTTON_RELEASE;
}

void Session::note_sent(const Batch& batch)
{
    for (int i = 0; i < batch.size; ++i) {
        const int slot = slot_of(batch.requests[i]);
        if (slot < 0)
            continue;
        down_[static_cast<std::size_t>(slot)] = !is_release(batch.requests[i]);
        owed_.reset(static_cast<std::size_t>(slot));
    }
}

void Session::note_dropped(const Batch& batch)
{
    for (int i = 0; i < batch.size; ++i) {
        const int slot = slot_of(batch.requests[i]);
        if (slot >= 0 && is_release(batch.requests[i]) && down_[static_cast<std::size_t>(slot)])
            owed_.set(static_cast<std::size_t>(slot));
    }
}

// One send() for the whole batch.
Session::Outcome Session::send_batch(const Batch& batch, Clock::time_point deadline)
{
    if (since_reply_ + static_cast<std::uint32_t>(batch.size) > requests_per_sync) {
        const Outcome synced = through_libxcb(deadline, [this] {
            xcb_discard_reply(connection_.get(), xcb_get_input_focus(connection_.get()).sequence);
            return true;
        });
        if (synced != Outcome::sent)
            return synced;
        since_reply_ = 0;
    }
    if (!owns_socket_ && !take_socket())
        return Outcome::broken;
    const auto* bytes = reinterpret_cast<const char*>(batch.requests);
    const std::size_t size = sizeof(Request) * static_cast<std::size_t>(batch.size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd_, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            healthy_ = false;
            return Outcome::broken;
        }
        // Half a request cannot be taken back: the rest must follow, or the
        // stream is lost.
        if (stalled_ && done == 0)
            return Outcome::dropped;
        stalled_ = false;
        const Outcome room = writable(deadline);
        if (room == Outcome::sent)
            continue;
        if (room == Outcome::dropped && done > 0) {
            healthy_ = false;
            return Outcome::broken;
        }
        return room;
    }
    stalled_ = false;
    unreported_ += static_cast<std::uint64_t>(batch.size);
    since_reply_ += static_cast<std::uint32_t>(batch.size);
    note_sent(batch);
    return Outcome::sent;
}

// Room in the socket: `sent` when there is, `dropped` when the deadline came
// first (or at once while the server is known not to read), `broken` when
// the connection is gone.
Session::Outcome Session::writable(Clock::time_point deadline)
{
    pollfd p{fd_, POLLOUT, 0};
    int ready;
    do
        ready = poll(&p, 1, stalled_ ? 0 : milliseconds_left(deadline));
    while (ready < 0 && errno == EINTR);
    if (ready == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        healthy_ = false;
        return Outcome::broken;
    }
    stalled_ = ready != 1;
    return stalled_ ? Outcome::dropped : Outcome::sent;
}

template <typename Queue> Session::Outcome Session::through_libxcb(Clock::time_point deadline, Queue queue)
{
    quiesce();
    const Outcome room = writable(deadline);
    if (room != Outcome::sent)
        return room;
    SigpipeGuard guard;
    if (queue() && take_socket())
        return Outcome::sent;
    guard.consume_pending();
    healthy_ = false;
    return Outcome::broken;
}

// Flushes what libxcb queued and lends us the socket again.
bool Session::take_socket()
{
    quiesce();
    std::uint64_t sequence = 0;
    owns_socket_ = xcb_take_socket(connection_.get(), &Session::socket_wanted, this, 0, &sequence) == 1;
    return owns_socket_;
}

// libxcb wants to send a request of its own. Everything of ours is already
// written; it only has to count it, which xcb_writev does with one request
// that does nothing.
void Session::socket_wanted(void* self)
{
    auto& session = *static_cast<Session*>(self);
    session.owns_socket_ = false;
    session.take_back_unsent();
    if (session.unreported_ == 0)
        return;
    xcb_no_operation_request_t no_operation{XCB_NO_OPERATION, 0, 1};  // length in 4-byte units
    iovec vector{&no_operation, sizeof no_operation};
    SigpipeGuard guard;
    if (xcb_writev(session.connection_.get(), &vector, 1, session.unreported_ + 1) == 0)
        guard.consume_pending();
    session.unreported_ = 0;
}

// Keymap changes (sent to every client) and errors are all that arrive. A
// changed keymap is fetched without waiting for it: the request goes out
// with one after it that is answered, and once that answer is in, so is the
// keymap, and it replaces the old one. Until then keys go by the old map.
Session::Outcome Session::read_events(Clock::time_point deadline)
{
    next_read_ = Clock::now() + read_interval;
    xcb_connection_t* connection = connection_.get();
    bool remapped = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        remapped = remapped || (event->response_type & 0x7f) == XCB_MAPPING_NOTIFY;
        std::free(event);
    }
    if (fetching_ != nullptr && !fetched_) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        fetched_ = xcb_poll_for_reply(connection, fence_, &reply, &error) != 0;
        std::free(reply);
        std::free(error);
    }
    if (xcb_connection_has_error(connection)) {
        healthy_ = false;
        return Outcome::broken;
    }
    if (fetched_) {
        // Binding what the new map lacks is a request of libxcb's own.
        const Outcome replaced = through_libxcb(deadline, [this] {
            keymap_.replace(std::exchange(fetching_, nullptr));
            fetched_ = false;
            return true;
        });
        if (replaced != Outcome::sent)
            return replaced;
    }
    remapped_again_ = remapped_again_ || remapped;
    if (!remapped_again_ || fetching_ != nullptr)
        return Outcome::sent;
    return through_libxcb(deadline, [this, connection] {
        fetching_ = xcb_key_symbols_alloc(connection);
        fence_ = xcb_get_input_focus(connection).sequence;
        since_reply_ = 0;
        remapped_again_ = false;
        return fetching_ != nullptr;
    });
}

}  // namespace glimwerk::x11
