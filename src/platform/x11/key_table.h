// Windows key code -> the X keysym that the x11 backend presses for it, so a
// script presses the same keys on X as on Windows. Codes that have no row
// (0..16, 19..31, 58..64, 94, 136..255) inject nothing. Letters map to the
// lower-case keysym: no Shift is ever added.
#pragma once

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <cstdint>

namespace glimwerk::x11 {

using Keysym = std::uint32_t;

// first..last key codes map to consecutive keysyms starting at `keysym`.
struct KeyRange {
    std::uint8_t first;
    std::uint8_t last;
    Keysym keysym;
};

// clang-format off
inline constexpr KeyRange key_ranges[] = {
    {17, 17, XK_Control_L},
    {18, 18, XK_Alt_L},
    {32, 32, XK_space},
    {33, 33, XK_Prior},
    {34, 34, XK_Next},
    {35, 35, XK_End},
    {36, 36, XK_Home},
    {37, 40, XK_Left},  // Left, Up, Right, Down
    {41, 41, XK_Select},
    {42, 42, XK_Print},
    {43, 43, XK_Execute},
    {44, 44, XK_Print},  // Windows' Snapshot
    {45, 45, XK_Insert},
    {46, 46, XK_Delete},
    {47, 47, XK_Help},
    {48, 57, XK_0},
    {65, 90, XK_a},
    {91, 91, XK_Super_L},
    {92, 92, XK_Super_R},
    {93, 93, XK_Menu},
    {95, 95, XF86XK_Sleep},
    {96, 105, XK_KP_0},
    {106, 111, XK_KP_Multiply},  // Multiply, Add, Separator, Subtract, Decimal, Divide
    {112, 135, XK_F1},
};
// clang-format on

constexpr Keysym no_keysym = 0;

inline constexpr std::array<Keysym, 256> keysym_of_code = [] {
    std::array<Keysym, 256> table{};
    for (const KeyRange& r : key_ranges)
        for (int code = r.first; code <= r.last; ++code)
            table[code] = r.keysym + static_cast<Keysym>(code - r.first);
    return table;
}();

static_assert(keysym_of_code[40] == XK_Down && keysym_of_code[111] == XK_KP_Divide &&
              keysym_of_code[135] == XK_F24 && keysym_of_code[90] == XK_z);

// The key codes `_Glimwerk`'s scripts can send: Control, Alt and the
// printable bytes, a..z upper-cased first (so 97..122 never come). Their
// keys are made ready as soon as a connection opens, so that the keymap is
// not changed after input went out on that connection: Xvfb 21.1 corrupts
// its heap when one connection sends XTest input and then
// ChangeKeyboardMapping while an XRecord client records.
constexpr bool sent_by_scripts(int code)
{
    return code == 17 || code == 18 || (code >= 32 && code <= 96) || (code >= 123 && code <= 126);
}

}  // namespace glimwerk::x11
