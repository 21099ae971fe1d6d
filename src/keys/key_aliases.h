// Short names people type for keys whose Windows names are longer, and the
// key code each stands for.
#pragma once

#include "keys/key_names.h"

namespace glimwerk {

// clang-format off
inline constexpr KeyName key_aliases[] = {
    {"ENTER", 13},      // RETURN
    {"ESC", 27},        // ESCAPE
    {"CTRL", 17},       // CONTROL
    {"ALT", 18},        // MENU
    {"WIN", 91},        // LWIN
    {"BACKSPACE", 8},   // BACK
    {"DEL", 46},        // DELETE
    {"INS", 45},        // INSERT
    {"PAGEUP", 33},     // PRIOR
    {"PAGEDOWN", 34},   // NEXT
    {"CAPSLOCK", 20},   // CAPITAL
    {"PRINTSCREEN", 44},  // SNAPSHOT
};
// clang-format on

}  // namespace glimwerk
