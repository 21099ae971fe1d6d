// One input record as XTest requests: pointer moves (0..65535 onto a
// monitor's pixels, deltas as they are), buttons in the order Windows
// applies them, the wheel as clicks of buttons 4..7, and keys through the
// keyboard part, which knows the keymap. Pure apart from the keyboard part.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/x11/monitors.h"
#include "platform/x11/requests.h"
#include "platform_input.h"

namespace glimwerk::x11 {

struct PointerTarget {
    std::uint8_t xtest_opcode = 0;
    xcb_window_t root = XCB_NONE;
    Area absolute;  // what 0..65535 spans
    Area desktop;   // the whole screen, for MOUSEEVENTF_VIRTUALDESK
    // The pointer is on another screen of the display: it is warped onto
    // this one first, since XTest motion does not cross screens. A relative
    // move then starts from (rest_x, rest_y), where it last was here.
    bool warp_first = false;
    std::int16_t rest_x = 0;
    std::int16_t rest_y = 0;
};

// Turns key codes and text into keycodes on the live keymap.
class KeyRequests {
  public:
    virtual ~KeyRequests() = default;
    // The requests that press or release the key of Windows key code `code`;
    // a release uses the keycode its press used.
    virtual void key(std::uint16_t code, bool up, RequestList& out) = 0;
    // A KEYEVENTF_UNICODE record: one UTF-16 unit pressed or released.
    virtual void text(std::uint16_t unit, bool up, RequestList& out) = 0;
};

// Wheel movement smaller than a notch, kept until it adds up to one.
struct WheelRest {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
};

void add_record(const INPUT& record, const PointerTarget& pointer, KeyRequests& keys, WheelRest& wheel,
                RequestList& out);

// XTest moves are 16-bit.
std::int16_t to_delta(std::int32_t value);

}  // namespace glimwerk::x11
