// Records to XTest requests.
#include "platform/x11/fake_input.h"

#include <xcb/xproto.h>

#include <algorithm>
#include <limits>

namespace glimwerk::x11 {
namespace {

// One button's Windows flags and its X number. X counts the middle button as 2 and the right one
// as 3.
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

// X buttons 8 and 9 are the side buttons, Windows' XBUTTON1 and XBUTTON2.
constexpr std::uint8_t side_button(DWORD data) { return data & XBUTTON2 ? 9 : 8; }

void add_button(RequestList& out, const PointerTarget& p, std::uint8_t type, std::uint8_t button)
{
    add_fake_input(out, p.xtest_opcode, type, button, XCB_NONE, 0, 0);
}

// No wheel turns further in one go; a record asking for more is held to it
// rather than becoming millions of requests.
constexpr std::int64_t most_notches = 10000;

// Whole notches: a click of `positive` or `negative` for each, the rest kept.
void add_wheel(RequestList& out, const PointerTarget& p, std::int32_t& rest, std::int32_t delta,
               std::uint8_t positive, std::uint8_t negative)
{
    // Added in 64 bits, since a rest plus a large delta could overflow 32.
    const std::int64_t total = std::int64_t{rest} + delta;
    // Division truncates towards zero, so both directions behave alike. With WHEEL_DELTA at 120, a
    // rest of 100 and a delta of 50 give one notch and keep 30; -100 and -50 give one the other
    // way and keep -30.
    const std::int64_t notches = std::clamp(total / WHEEL_DELTA, -most_notches, most_notches);
    // Taken from the total, not from what the clamp left, so notches beyond the limit are dropped
    // instead of being carried into the next record.
    rest = static_cast<std::int32_t>(total % WHEEL_DELTA);
    const std::uint8_t button = notches > 0 ? positive : negative;
    for (std::int64_t i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        add_button(out, p, XCB_BUTTON_PRESS, button);
        add_button(out, p, XCB_BUTTON_RELEASE, button);
    }
}

std::int16_t to_coordinate(std::int32_t pixel)
{
    using Limits = std::numeric_limits<std::int16_t>;
    // Clamped, because a bare cast would wrap: 40000 becomes 32767, not -25536.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(pixel, Limits::min(), Limits::max()));
}

void add_move(RequestList& out, const PointerTarget& p, const MOUSEINPUT& mouse)
{
    if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        const Area& area = mouse.dwFlags & MOUSEEVENTF_VIRTUALDESK ? p.desktop : p.absolute;
        // The area's left and top place the result in root window coordinates, which the motion
        // below is relative to.
        const std::int16_t x = to_coordinate(to_pixel(mouse.dx, area.left, area.width));
        const std::int16_t y = to_coordinate(to_pixel(mouse.dy, area.top, area.height));
        if (p.warp_first)
            add_warp_pointer(out, p.root, x, y);
        // For motion the detail byte selects the kind: 0 is an absolute position, 1 in the request
        // below a relative one.
        add_fake_input(out, p.xtest_opcode, XCB_MOTION_NOTIFY, 0, p.root, x, y);
        return;
    }
    // The warp has to come first, so that the delta is applied to the resting point on this
    // screen.
    if (p.warp_first)
        add_warp_pointer(out, p.root, p.rest_x, p.rest_y);
    add_fake_input(out, p.xtest_opcode, XCB_MOTION_NOTIFY, 1, XCB_NONE, to_delta(mouse.dx),
                   to_delta(mouse.dy));
}

void add_mouse(RequestList& out, const PointerTarget& p, const MOUSEINPUT& mouse, WheelRest& wheel)
{
    // The move goes out before any button, so a record with both clicks at the new position.
    if (mouse.dwFlags & MOUSEEVENTF_MOVE)
        add_move(out, p, mouse);
    // Down is tested before up, so a record with both flags makes a full click.
    for (const ButtonFlags& b : button_flags) {
        if (mouse.dwFlags & b.down)
            add_button(out, p, XCB_BUTTON_PRESS, b.button);
        if (mouse.dwFlags & b.up)
            add_button(out, p, XCB_BUTTON_RELEASE, b.button);
    }
    // Side buttons and wheel share mouseData: here it is read as button bits, below as a signed
    // delta.
    if (mouse.dwFlags & MOUSEEVENTF_XDOWN)
        add_button(out, p, XCB_BUTTON_PRESS, side_button(mouse.mouseData));
    if (mouse.dwFlags & MOUSEEVENTF_XUP)
        add_button(out, p, XCB_BUTTON_RELEASE, side_button(mouse.mouseData));
    // The wheel's delta is signed, in a field Windows declares unsigned.
    const auto delta = static_cast<std::int32_t>(mouse.mouseData);
    // Positive vertical movement clicks button 4 (up), but positive horizontal movement clicks 7
    // (right), hence the swapped order below.
    if (mouse.dwFlags & MOUSEEVENTF_WHEEL)
        add_wheel(out, p, wheel.vertical, delta, 4, 5);
    if (mouse.dwFlags & MOUSEEVENTF_HWHEEL)
        add_wheel(out, p, wheel.horizontal, delta, 7, 6);
}

}  // namespace

std::int16_t to_delta(std::int32_t value) { return to_coordinate(value); }

void add_record(const INPUT& record, const PointerTarget& pointer, KeyRequests& keys, WheelRest& wheel,
                RequestList& out)
{
    // Records of any other type add no requests.
    if (record.type == INPUT_MOUSE) {
        add_mouse(out, pointer, record.mi, wheel);
    } else if (record.type == INPUT_KEYBOARD) {
        const bool up = record.ki.dwFlags & KEYEVENTF_KEYUP;
        // A Unicode record carries its UTF-16 unit in wScan; otherwise wVk holds the key code.
        if (record.ki.dwFlags & KEYEVENTF_UNICODE)
            keys.text(record.ki.wScan, up, out);
        else
            keys.key(record.ki.wVk, up, out);
    }
}

}  // namespace glimwerk::x11
