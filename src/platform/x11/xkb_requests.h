// The requests that fetch the keyboard's layout and state from the X server
// and follow their changes, as the bytes to write: XKB's (under the major
// opcode QueryExtension gave it) and the core ones for a server without XKB.
#pragma once

#include <array>
#include <cstdint>

#include "platform/x11/key_table.h"

namespace glimwerk::x11 {

// XKB answers nothing else before this (version 1.0).
std::array<std::uint8_t, 8> xkb_use_extension(std::uint8_t xkb_major);

// Asks for NewKeyboardNotify and MapNotify (a new or changed keymap: fetch
// it again) and for StateNotify when the group or the latched or locked
// modifiers change. Held modifiers are left out: every Shift we press
// would come back as an event.
std::array<std::uint8_t, 20> xkb_select_events(std::uint8_t xkb_major);

// The key types, every key's symbols and the modifier map of the core
// keyboard.
std::array<std::uint8_t, 28> xkb_get_map(std::uint8_t xkb_major);

// Every key's four-character name ("AC01").
std::array<std::uint8_t, 12> xkb_get_names(std::uint8_t xkb_major);

// The core keyboard's group and modifiers.
std::array<std::uint8_t, 8> xkb_get_state(std::uint8_t xkb_major);

// Core requests: the keysyms of `count` keycodes from `first` on, and which
// keycodes carry each modifier.
std::array<std::uint8_t, 8> get_keyboard_mapping(std::uint8_t first, std::uint8_t count);
std::array<std::uint8_t, 4> get_modifier_mapping();

// Binds `keysym` to `keycode` in both columns of the core map, so the key
// means the same with or without Shift held; with `shifted`, that one in the
// second column, for Shift.
std::array<std::uint8_t, 16> change_keyboard_mapping(std::uint8_t keycode, Keysym keysym, Keysym shifted = 0);

}  // namespace glimwerk::x11
