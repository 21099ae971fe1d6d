// Windows key code -> the X keysym that the x11 backend presses for it, so a
// script presses the same keys on X as on Windows: OEM keys by their meaning
// on the US layout, media and browser keys by their XF86 keysyms. Codes
// that have no row (58..64 and 94 among the printable bytes; the IME,
// navigation, gamepad and vendor keys) inject nothing. Letters map to the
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
    {3, 3, XK_Cancel},
    {8, 9, XK_BackSpace},  // BackSpace, Tab
    {12, 12, XK_Clear},
    {13, 13, XK_Return},
    {16, 16, XK_Shift_L},
    {17, 17, XK_Control_L},
    {18, 18, XK_Alt_L},
    {19, 19, XK_Pause},
    {20, 20, XK_Caps_Lock},
    {21, 21, XK_Hangul},  // Windows' Kana too: the same code
    {23, 23, XK_Hangul_Jeonja},
    {25, 25, XK_Hangul_Hanja},  // Windows' Kanji too
    {27, 27, XK_Escape},
    {28, 28, XK_Henkan},
    {29, 29, XK_Muhenkan},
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
    {144, 144, XK_Num_Lock},
    {145, 145, XK_Scroll_Lock},
    {160, 160, XK_Shift_L},
    {161, 161, XK_Shift_R},
    {162, 162, XK_Control_L},
    {163, 163, XK_Control_R},
    {164, 164, XK_Alt_L},
    {165, 165, XK_Alt_R},
    {166, 166, XF86XK_Back},
    {167, 167, XF86XK_Forward},
    {168, 168, XF86XK_Refresh},
    {169, 169, XF86XK_Stop},
    {170, 170, XF86XK_Search},
    {171, 171, XF86XK_Favorites},
    {172, 172, XF86XK_HomePage},
    {173, 173, XF86XK_AudioMute},
    {174, 174, XF86XK_AudioLowerVolume},
    {175, 175, XF86XK_AudioRaiseVolume},
    {176, 176, XF86XK_AudioNext},
    {177, 177, XF86XK_AudioPrev},
    {178, 178, XF86XK_AudioStop},
    {179, 179, XF86XK_AudioPlay},
    {180, 180, XF86XK_Mail},
    {181, 181, XF86XK_AudioMedia},
    {182, 182, XF86XK_MyComputer},  // the usual Launch App 1 key
    {183, 183, XF86XK_Calculator},  // the usual Launch App 2 key
    {186, 186, XK_semicolon},
    {187, 187, XK_equal},
    {188, 188, XK_comma},
    {189, 189, XK_minus},
    {190, 190, XK_period},
    {191, 191, XK_slash},
    {192, 192, XK_grave},
    {219, 219, XK_bracketleft},
    {220, 220, XK_backslash},
    {221, 221, XK_bracketright},
    {222, 222, XK_apostrophe},
    {226, 226, XK_less},  // the key between left Shift and Z on 102-key keyboards
    {254, 254, XK_Clear},  // OEM_CLEAR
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
              keysym_of_code[135] == XK_F24 && keysym_of_code[90] == XK_z && keysym_of_code[9] == XK_Tab &&
              keysym_of_code[13] == XK_Return && keysym_of_code[94] == no_keysym &&
              keysym_of_code[58] == no_keysym);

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
