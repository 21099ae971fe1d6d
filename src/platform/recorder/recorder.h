// A backend for unit tests: SendInput keeps every call it receives, records
// and all, so a test can assert record contents field by field. It also
// plays a simulated desktop: a pointer that follows the moves it records,
// the screen sizes a test sets, and whether input can be sent.
#pragma once

#include <string>
#include <vector>

#include "platform_input.h"

namespace glimwerk::recorder {

struct Call {
    UINT count;
    int record_size;
    std::vector<INPUT> records;
};

// Every SendInput call since the last clear(), in call order.
std::vector<Call> calls();
void clear();

// The simulated desktop, in Windows' virtual-screen pixels.
struct Screen {
    int left = 0, top = 0, width = 1024, height = 768;  // every monitor together
    int primary_width = 1024, primary_height = 768;
};
void set_screen(const Screen& screen);
void set_cursor(POINT at);
// Absolute records land as Windows places them (left + floor(v * width /
// 65536)), relative ones add; the pointer stays on the desktop.
POINT cursor();
// With `known` false, GetCursorPos fails and GetSystemMetrics answers 0,
// as on a system that cannot tell.
void set_screen_known(bool known);

// The next SendInput call takes only its first `count` records, as a system
// that refuses the rest would.
void accept_next_only(UINT count);

void set_ready(bool ready, const std::string& why);

// MapVirtualKeyW's answer for a key code: 0x100 more than the code, so a
// test sees where scan codes come from.
constexpr UINT scan_code_of(UINT code) { return code + 0x100; }

// The log cleared and the desktop, the pointer and readiness as they start.
void reset();

}  // namespace glimwerk::recorder
