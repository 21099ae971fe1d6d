// The input record, the one injection call and the two screen queries, for
// systems that have no SendInput of their own. Field names, sizes and constant values mirror what
// the handlers put into the Windows records, so src/input/ builds unchanged
// on every platform. The backend linked into the build (x11/ or recorder/)
// defines the functions.
#pragma once

#include <cstdint>

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using ULONG_PTR = std::uintptr_t;

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
    };
};
using LPINPUT = INPUT*;

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
constexpr DWORD KEYEVENTF_UNICODE = 0x0004;  // wScan holds one UTF-16 unit; wVk is 0

constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr DWORD MOUSEEVENTF_XDOWN = 0x0080;  // mouseData: XBUTTON1 or XBUTTON2
constexpr DWORD MOUSEEVENTF_XUP = 0x0100;
constexpr DWORD MOUSEEVENTF_WHEEL =
    0x0800;  // mouseData: signed, WHEEL_DELTA per notch, > 0 away from the user
constexpr DWORD MOUSEEVENTF_HWHEEL = 0x1000;  // mouseData: signed, WHEEL_DELTA per notch, > 0 to the right
constexpr DWORD MOUSEEVENTF_VIRTUALDESK = 0x4000;  // with ABSOLUTE: 0..65535 spans every monitor
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

constexpr DWORD XBUTTON1 = 0x0001;
constexpr DWORD XBUTTON2 = 0x0002;
constexpr int WHEEL_DELTA = 120;

// Injects `count` records in order and returns how many went out. Never
// raises, never blocks for long, never ends the process.
UINT SendInput(UINT count, LPINPUT records, int record_size);

// The screen, in Windows' virtual-screen pixels: (0, 0) is the primary
// monitor's top-left corner, other monitors lie around it.
using BOOL = int;
struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

constexpr int SM_CXSCREEN = 0;  // the primary monitor's width
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;  // the left edge of the whole desktop
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;  // the width of the whole desktop
constexpr int SM_CYVIRTUALSCREEN = 79;

// Where the pointer is; false (0) when that cannot be known now.
BOOL GetCursorPos(LPPOINT point);
// One of the SM_ values above; 0 when it cannot be known now.
int GetSystemMetrics(int index);

// The scan code of a key code on the current layout, for records that carry
// both (MAPVK_VK_TO_VSC); 0 when there is none. Where the system has no scan
// codes of its own the key code is what counts, and 0 is a fine answer.
constexpr UINT MAPVK_VK_TO_VSC = 0;
UINT MapVirtualKeyW(UINT code, UINT map_type);
