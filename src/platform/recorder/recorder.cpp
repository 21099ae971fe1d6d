// The recording backend: stores what it is given and injects nothing.
#include "platform/recorder/recorder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/input_status.h"

namespace glimwerk::recorder {
namespace {

// Guards all the state below. It is not recursive, so a function that holds it must not call
// another one that takes it.
std::mutex lock;
std::vector<Call> log;
Screen screen;
POINT pointer{0, 0};
bool screen_known = true;
// The largest UINT means no limit, since no count can exceed it.
UINT next_limit = std::numeric_limits<UINT>::max();
bool input_ok = true;
std::string not_ready_why;

// Maps 0..65535 onto `size` pixels from `origin`, rounding down: with origin 0 and size 1024,
// 32768 gives 512 and 65535 gives 1023. The product is formed in 64 bits because it can outgrow a
// LONG.
LONG place(LONG v, int origin, int size)
{
    return static_cast<LONG>(origin + (static_cast<long long>(v) * size >> 16));
}

// With the lock held.
void follow(const MOUSEINPUT& m)
{
    // Button and wheel records without the move flag leave the pointer where it is.
    if ((m.dwFlags & MOUSEEVENTF_MOVE) == 0)
        return;
    if (m.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        // Without the virtual-desk flag, the range spans the primary monitor alone, whose corner
        // is (0, 0) even when `screen.left` is negative.
        const bool desk = m.dwFlags & MOUSEEVENTF_VIRTUALDESK;
        pointer.x = desk ? place(m.dx, screen.left, screen.width) : place(m.dx, 0, screen.primary_width);
        pointer.y = desk ? place(m.dy, screen.top, screen.height) : place(m.dy, 0, screen.primary_height);
    } else {
        // In 64 bits: a delta may be anything a record holds.
        pointer.x =
            static_cast<LONG>(std::clamp<long long>(static_cast<long long>(pointer.x) + m.dx, screen.left,
                                                    static_cast<long long>(screen.left) + screen.width - 1));
        pointer.y =
            static_cast<LONG>(std::clamp<long long>(static_cast<long long>(pointer.y) + m.dy, screen.top,
                                                    static_cast<long long>(screen.top) + screen.height - 1));
    }
    // Absolute values past 65535 need this: 70000 on a 1024-pixel width lands at 1093 and is
    // pulled back to 1023. std::clamp requires ordered bounds, so width and height must be at
    // least 1.
    pointer.x = std::clamp<LONG>(pointer.x, screen.left, screen.left + screen.width - 1);
    pointer.y = std::clamp<LONG>(pointer.y, screen.top, screen.top + screen.height - 1);
}

}  // namespace

// Returns a copy, so a test can read it without the lock while more calls are logged.
std::vector<Call> calls()
{
    std::lock_guard<std::mutex> hold(lock);
    return log;
}

void clear()
{
    std::lock_guard<std::mutex> hold(lock);
    log.clear();
}

// The pointer is not moved to fit; it may lie outside the new desktop until the next move record
// clamps it.
void set_screen(const Screen& s)
{
    std::lock_guard<std::mutex> hold(lock);
    screen = s;
}

void set_cursor(POINT at)
{
    std::lock_guard<std::mutex> hold(lock);
    pointer = at;
}

POINT cursor()
{
    std::lock_guard<std::mutex> hold(lock);
    return pointer;
}

void set_screen_known(bool known)
{
    std::lock_guard<std::mutex> hold(lock);
    screen_known = known;
}

void accept_next_only(UINT count)
{
    std::lock_guard<std::mutex> hold(lock);
    next_limit = count;
}

void set_ready(bool ready, const std::string& why)
{
    std::lock_guard<std::mutex> hold(lock);
    input_ok = ready;
    not_ready_why = why;
}

// Repeats the initial values of the variables above, so the two must change together.
void reset()
{
    std::lock_guard<std::mutex> hold(lock);
    log.clear();
    screen = Screen{};
    pointer = POINT{0, 0};
    screen_known = true;
    next_limit = std::numeric_limits<UINT>::max();
    input_ok = true;
    not_ready_why.clear();
}

}  // namespace glimwerk::recorder

UINT SendInput(UINT count, LPINPUT records, int record_size)
{
    using namespace glimwerk::recorder;
    std::lock_guard<std::mutex> hold(lock);
    Call call{count, record_size, std::vector<INPUT>(count)};
    // Byte for byte, so tests can see that untouched fields stayed zero.
    if (count > 0)
        std::memcpy(call.records.data(), records, count * sizeof(INPUT));
    // Logged before the limit applies, so refused records appear in the log too.
    log.push_back(std::move(call));
    const UINT taken = std::min(count, next_limit);
    // The limit lasts one call, even one too short to reach it. With a limit of 2, a call of 3
    // records returns 2 and its third never moves the pointer.
    next_limit = std::numeric_limits<UINT>::max();
    for (UINT i = 0; i < taken; ++i)
        if (records[i].type == INPUT_MOUSE)
            follow(records[i].mi);
    return taken;
}

BOOL GetCursorPos(LPPOINT at)
{
    using namespace glimwerk::recorder;
    std::lock_guard<std::mutex> hold(lock);
    if (!screen_known || at == nullptr)
        return 0;
    *at = pointer;
    return 1;
}

int GetSystemMetrics(int index)
{
    using namespace glimwerk::recorder;
    std::lock_guard<std::mutex> hold(lock);
    if (!screen_known)
        return 0;
    switch (index) {
    case SM_CXSCREEN: return screen.primary_width;
    case SM_CYSCREEN: return screen.primary_height;
    case SM_XVIRTUALSCREEN: return screen.left;
    case SM_YVIRTUALSCREEN: return screen.top;
    case SM_CXVIRTUALSCREEN: return screen.width;
    case SM_CYVIRTUALSCREEN: return screen.height;
    default: return 0;
    }
}

// Reads no shared state, so it takes no lock. Key code 65 gives 321; other map types give 0.
UINT MapVirtualKeyW(UINT code, UINT map_type)
{
    return map_type == MAPVK_VK_TO_VSC ? glimwerk::recorder::scan_code_of(code) : 0;
}

bool glimwerk::input_ready(char* why, std::size_t size)
{
    using namespace glimwerk::recorder;
    std::lock_guard<std::mutex> hold(lock);
    if (why != nullptr && size > 0) {
        // Keeps one byte for the terminating zero: a size of 5 holds 4 characters of the reason.
        // When ready, `why` becomes the empty string.
        const std::size_t n = input_ok ? 0 : std::min(size - 1, not_ready_why.size());
        std::memcpy(why, not_ready_why.data(), n);
        why[n] = '\0';
    }
    return input_ok;
}
