// Records to XTest requests: pixels, deltas, the order of buttons, the wheel
// and the side buttons, and keys through the keyboard part.
#include "platform/x11/fake_input.h"

#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace glimwerk::x11 {
namespace {

// Turns Windows INPUT records into X requests with add_record, decodes the request bytes back into
// Event rows and compares them with the rows expected. The small builders below make both sides:
// records and a pointer target for the input, events for the result. Keyboard records go to a
// recording KeyRequests, so no keymap is needed. The only state carried from one record to the
// next is the wheel's remainder, and only where a test passes its own.
constexpr std::uint8_t opcode = 140;
constexpr xcb_window_t root = 0x123;

// One row shape for both request kinds. A warp has type and detail 0 and its destination window in
// root; a fake input has the extension's opcode in major.
struct Event {
    std::uint8_t major;
    std::uint8_t type;
    // A button or a keycode, or for a motion 1 if it is relative and 0 if absolute.
    std::uint8_t detail;
    xcb_window_t root;
    std::int16_t x;
    std::int16_t y;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e)
{
    // The one-byte fields are cast because a stream would print them as characters.
    return out << "{major " << int(e.major) << ", type " << int(e.type) << ", detail " << int(e.detail)
               << ", root " << e.root << ", " << e.x << ", " << e.y << "}";
}

// Decodes FakeInput and WarpPointer requests back into rows.
std::vector<Event> decode(const RequestList& list)
{
    std::vector<Event> out;
    Bytes bytes = list.bytes();
    while (!bytes.empty()) {
        std::uint16_t units;
        // An X request holds its length in bytes 2 and 3, counted in units of four bytes. It is
        // copied out because the byte buffer promises no alignment.
        std::memcpy(&units, bytes.data() + 2, 2);
        const Bytes request = bytes.first(std::size_t{units} * 4);
        // WarpPointer is a core request with a fixed opcode. Whatever else turns up is read as
        // XTest, and the minor opcode check below catches a stranger.
        if (request[0] == XCB_WARP_POINTER) {
            xcb_warp_pointer_request_t w;
            std::memcpy(&w, request.data(), sizeof w);
            out.push_back({XCB_WARP_POINTER, 0, 0, w.dst_window, w.dst_x, w.dst_y});
        } else {
            xcb_test_fake_input_request_t f;
            std::memcpy(&f, request.data(), sizeof f);
            EXPECT_EQ(f.minor_opcode, XCB_TEST_FAKE_INPUT);
            // FakeInput has a fixed size of 36 bytes, which is 9 units.
            EXPECT_EQ(units, 9);
            out.push_back({f.major_opcode, f.type, f.detail, f.root, f.rootX, f.rootY});
        }
        bytes = bytes.subspan(request.size());
    }
    return out;
}

Event motion(std::int16_t x, std::int16_t y) { return {opcode, XCB_MOTION_NOTIFY, 0, root, x, y}; }
// A relative motion names no root window, and its x and y are deltas.
Event relative(std::int16_t x, std::int16_t y) { return {opcode, XCB_MOTION_NOTIFY, 1, XCB_NONE, x, y}; }
Event press(std::uint8_t b) { return {opcode, XCB_BUTTON_PRESS, b, XCB_NONE, 0, 0}; }
Event release(std::uint8_t b) { return {opcode, XCB_BUTTON_RELEASE, b, XCB_NONE, 0, 0}; }
Event key(std::uint8_t type, std::uint8_t k) { return {opcode, type, k, XCB_NONE, 0, 0}; }

// Logs each call as text, in order, so that a test can check both the routing and the sequence.
class FixedKeys final : public KeyRequests {
  public:
    void key(std::uint16_t code, bool up, RequestList& out) override
    {
        calls += (up ? "up " : "down ") + std::to_string(code) + ";";
        // The code is used as the keycode unchanged, so code 65 shows up as detail 65 in the
        // decoded request.
        add_fake_input(out, opcode, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, static_cast<std::uint8_t>(code),
                       XCB_NONE, 0, 0);
    }
    // Adds no request: text shows up only in calls.
    void text(std::uint16_t unit, bool up, RequestList&) override
    {
        calls += (up ? "text up " : "text down ") + std::to_string(unit) + ";";
    }
    std::string calls;
};

PointerTarget screen(std::int32_t w, std::int32_t h, Area absolute = {})
{
    PointerTarget p;
    p.xtest_opcode = opcode;
    p.root = root;
    p.desktop = {0, 0, w, h};
    // A width of 0 means no monitor was given, and absolute moves then span the whole desktop.
    p.absolute = absolute.width > 0 ? absolute : p.desktop;
    return p;
}

INPUT mouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0)
{
    INPUT r{};
    r.type = INPUT_MOUSE;
    r.mi.dx = dx;
    r.mi.dy = dy;
    r.mi.dwFlags = flags;
    r.mi.mouseData = data;
    return r;
}

// Without rest, each call starts with an empty wheel remainder; pass one to carry part of a notch
// over to the next call.
std::vector<Event> requests_of(const INPUT& record, const PointerTarget& p, WheelRest* rest = nullptr)
{
    FixedKeys keys;
    WheelRest own;
    RequestList out;
    add_record(record, p, keys, rest != nullptr ? *rest : own, out);
    return decode(out);
}

TEST(FakeInput, AbsoluteMovesLandOnFloorOfVTimesSizeOver65536AfterClamping)
{
    struct Row {
        LONG x, y;
        std::int16_t px, py;
    };
    // On 1000 by 700, 32768 gives 32768 * 1000 / 65536 = 500. The last two rows sit on either side
    // of a pixel edge: 66 * 1000 / 65536 is just over 1, 65 * 1000 / 65536 just under. Clamping
    // comes before scaling: 70000 counts as 65535 and gives 699, where unclamped it would give
    // 747, below the screen.
    const Row rows[] = {
        {0, 0, 0, 0},
        {65535, 65535, 999, 699},
        {32768, 32768, 500, 350},
        {-5, 70000, 0, 699},
        {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), 0, 699},
        {66, 94, 1, 1},
        {65, 93, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, r.x, r.y), screen(1000, 700)),
                  std::vector<Event>{motion(r.px, r.py)})
            << r.x << ", " << r.y;
}

TEST(FakeInput, AbsoluteMovesSpanTheGivenMonitorAndVirtualDeskTheWholeScreen)
{
    // The monitor is the right half of the desktop, so its origin is added after scaling: 65535
    // gives 1280 + 1279 = 2559.
    const PointerTarget p = screen(2560, 1024, Area{1280, 0, 1280, 1024});
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0), p),
              std::vector<Event>{motion(1280, 0)});
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 65535, 65535), p),
              std::vector<Event>{motion(2559, 1023)});
    EXPECT_EQ(requests_of(
                  mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, 65535, 32768), p),
              std::vector<Event>{motion(2559, 512)});
}

TEST(FakeInput, RelativeMovesAreExactAndClampedTo16Bits)
{
    const PointerTarget p = screen(1000, 700);
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE, -5, 12), p), std::vector<Event>{relative(-5, 12)});
    // X carries the deltas as signed 16-bit numbers. Plain truncation would turn 100000 into
    // -31072 and send the pointer the wrong way.
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE, 100000, -100000), p),
              std::vector<Event>{relative(32767, -32768)});
}

TEST(FakeInput, ThePointerOnAnotherScreenIsWarpedOntoOursFirst)
{
    PointerTarget p = screen(800, 600);
    p.warp_first = true;
    p.rest_x = 10;
    p.rest_y = 20;
    const Event warp_to_target{XCB_WARP_POINTER, 0, 0, root, 799, 599};
    const Event warp_to_rest{XCB_WARP_POINTER, 0, 0, root, 10, 20};
    // An absolute move warps straight to its target, and the motion still follows.
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 65535, 65535), p),
              (std::vector<Event>{warp_to_target, motion(799, 599)}));
    // A delta has no target of its own, so the warp goes to the rest point and the delta counts
    // from there.
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_MOVE, 3, 4), p),
              (std::vector<Event>{warp_to_rest, relative(3, 4)}));
}

TEST(FakeInput, ButtonsComeInWindowsOrderAndTheMoveFirst)
{
    const PointerTarget p = screen(100, 100);
    struct Row {
        DWORD flags;
        DWORD data;
        std::vector<Event> expected;
    };
    // The flags are bits and carry no order, so add_record sets it: move, left, right, middle, and
    // down before up for the same button. X numbers the middle button 2 and the right one 3. The
    // side buttons share one flag, and mouseData picks 8 or 9. A move by 0, 0 is still sent.
    const Row rows[] = {
        {MOUSEEVENTF_LEFTDOWN, 0, {press(1)}},
        {MOUSEEVENTF_RIGHTUP, 0, {release(3)}},
        {MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MIDDLEUP, 0, {press(2), release(2)}},
        {MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTDOWN,
         0,
         {release(1), press(3), press(2)}},
        {MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, 0, {relative(0, 0), press(1)}},
        {MOUSEEVENTF_XDOWN, XBUTTON1, {press(8)}},
        {MOUSEEVENTF_XUP, XBUTTON2, {release(9)}},
        {0, 0, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(requests_of(mouse(r.flags, 0, 0, r.data), p), r.expected) << std::hex << r.flags;
}

TEST(FakeInput, TheWheelClicksButtons4To7ANotchAtATimeAndKeepsTheRest)
{
    const PointerTarget p = screen(100, 100);
    // A notch is a press and a release of the same button; 0 notches is an empty list.
    const auto notches = [](std::uint8_t b, int n) {
        std::vector<Event> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(press(b));
            out.push_back(release(b));
        }
        return out;
    };
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_WHEEL, 0, 0, 2 * WHEEL_DELTA), p), notches(4, 2));
    // mouseData is unsigned, so a turn towards the user arrives wrapped: -360 is stored as
    // 4294966936 and must be read back as signed.
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-3 * WHEEL_DELTA)), p),
              notches(5, 3));
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_HWHEEL, 0, 0, WHEEL_DELTA), p), notches(7, 1));
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_HWHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA)), p),
              notches(6, 1));
    // Both calls share this remainder: the first 60 is under a notch of 120 and clicks nothing,
    // the second completes it and leaves 0.
    WheelRest rest;
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_WHEEL, 0, 0, 60), p, &rest), notches(4, 0));
    EXPECT_EQ(requests_of(mouse(MOUSEEVENTF_WHEEL, 0, 0, 60), p, &rest), notches(4, 1));
    EXPECT_EQ(rest.vertical, 0);
}

TEST(FakeInput, KeysAndTextGoToTheKeyboardPart)
{
    FixedKeys keys;
    WheelRest wheel;
    RequestList out;
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = 65;
    INPUT up = down;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    INPUT text{};
    text.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the scan code field holds a UTF-16 unit, not a key: 0x20ac is 8364 in
    // the log below.
    text.ki.wScan = 0x20ac;
    text.ki.dwFlags = KEYEVENTF_UNICODE;
    INPUT text_up = text;
    text_up.ki.dwFlags |= KEYEVENTF_KEYUP;
    for (const INPUT& r : {down, up, text, text_up})
        add_record(r, screen(10, 10), keys, wheel, out);
    EXPECT_EQ(keys.calls, "down 65;up 65;text down 8364;text up 8364;");
    EXPECT_EQ(decode(out), (std::vector<Event>{key(XCB_KEY_PRESS, 65), key(XCB_KEY_RELEASE, 65)}));
}

}  // namespace
}  // namespace glimwerk::x11
