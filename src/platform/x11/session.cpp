// Turning input records into XTest requests on one connection.
#include "platform/x11/session.h"

#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/x11/connect.h"

namespace glimwerk::x11 {
namespace {

constexpr auto connect_budget = std::chrono::milliseconds(1000);
constexpr auto goodbye_budget = std::chrono::milliseconds(1000);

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

std::unique_ptr<Session> Session::open()
{
    const auto deadline = Clock::now() + connect_budget;
    OpenedDisplay opened = open_display(std::getenv("DISPLAY"), deadline);
    if (opened.connection == nullptr)
        return nullptr;
    Connection connection(opened.connection);
    const xcb_screen_t* screen = find_screen(connection.get(), opened.screen);
    // Asked now, within the time bound: the first XTest request would
    // otherwise wait for this answer in the middle of a call.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection.get(), &xcb_test_id);
    if (screen == nullptr || xtest == nullptr || !xtest->present)
        return nullptr;
    std::unique_ptr<Session> session(new Session(std::move(connection), *screen));
    session->keymap_.load();
    opened.watchdog.reset();
    if (xcb_connection_has_error(session->connection_.get())) {
        session->abandon();
        return nullptr;
    }
    return session;
}

Session::Session(Connection connection, const xcb_screen_t& screen)
    : connection_(std::move(connection)), root_(screen.root), width_(screen.width_in_pixels),
      height_(screen.height_in_pixels), keymap_(connection_.get())
{
}

// A server may drop the last requests of a client that closes right after
// sending them; one answered request first makes sure it has them all.
Session::~Session()
{
    if (!healthy_ || xcb_connection_has_error(connection_.get()))
        return;
    SigpipeGuard guard;
    guard.consume_pending();
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection_.get());
    xcb_flush(connection_.get());
    await_reply(connection_.get(), cookie.sequence, Clock::now() + goodbye_budget);
}

void Session::send(const INPUT& record)
{
    if (record.type == INPUT_MOUSE)
        send_mouse(record.mi);
    else if (record.type == INPUT_KEYBOARD)
        send_key(record.ki);
}

void Session::send_mouse(const MOUSEINPUT& mouse)
{
    if (mouse.dwFlags & MOUSEEVENTF_MOVE) {
        if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE)
            fake(XCB_MOTION_NOTIFY, 0, root_, to_pixels(mouse.dx, width_), to_pixels(mouse.dy, height_));
        else
            fake(XCB_MOTION_NOTIFY, 1, XCB_NONE, to_delta(mouse.dx), to_delta(mouse.dy));
    }
    for (const ButtonFlags& b : button_flags) {
        if (mouse.dwFlags & b.down)
            fake(XCB_BUTTON_PRESS, b.button, XCB_NONE, 0, 0);
        if (mouse.dwFlags & b.up)
            fake(XCB_BUTTON_RELEASE, b.button, XCB_NONE, 0, 0);
    }
}

void Session::send_key(const KEYBDINPUT& key)
{
    const bool up = key.dwFlags & KEYEVENTF_KEYUP;
    const xcb_keycode_t keycode = up ? keymap_.release(key.wVk) : keymap_.press(key.wVk);
    if (keycode != 0)
        fake(up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, keycode, XCB_NONE, 0, 0);
}

void Session::fake(std::uint8_t type, std::uint8_t detail, xcb_window_t root, std::int16_t x, std::int16_t y)
{
    xcb_test_fake_input(connection_.get(), type, detail, XCB_CURRENT_TIME, root, x, y, 0);
}

bool Session::flush()
{
    if (xcb_flush(connection_.get()) > 0 && !xcb_connection_has_error(connection_.get()))
        return true;
    abandon();
    return false;
}

// Only MappingNotify (sent to every client) and errors ever arrive; they
// come in with what a flush has already read, so no extra read is made.
void Session::handle_events()
{
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get())) {
        if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY)
            keymap_.refresh(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        std::free(event);
    }
}

}  // namespace glimwerk::x11
