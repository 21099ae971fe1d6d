// The numbers of the X Keyboard Extension's protocol that the keymap code
// uses: request codes, masks, event codes. <xcb/xkb.h> has them too but
// cannot be included from C++ (it names a field `explicit`).
#pragma once

#include <cstdint>

namespace glimwerk::x11::xkb {

// Requests, under the extension's major opcode.
constexpr std::uint8_t use_extension = 0;
constexpr std::uint8_t select_events = 1;
constexpr std::uint8_t get_state = 4;
constexpr std::uint8_t latch_lock_state = 5;
constexpr std::uint8_t get_map = 8;
constexpr std::uint8_t get_names = 17;

// The device the core protocol's keyboard requests act on.
constexpr std::uint16_t use_core_keyboard = 0x100;

// Event masks of SelectEvents.
constexpr std::uint16_t new_keyboard_notify_mask = 1 << 0;
constexpr std::uint16_t map_notify_mask = 1 << 1;
constexpr std::uint16_t state_notify_mask = 1 << 2;

// Every XKB event has the extension's one event code; its second byte says
// which it is.
constexpr std::uint8_t new_keyboard_notify = 0;
constexpr std::uint8_t map_notify = 1;
constexpr std::uint8_t state_notify = 2;

// Parts of the keyboard map (GetMap, MapNotify).
constexpr std::uint16_t key_types = 1 << 0;
constexpr std::uint16_t key_syms = 1 << 1;
constexpr std::uint16_t modifier_map = 1 << 2;
constexpr std::uint16_t explicit_components = 1 << 3;
constexpr std::uint16_t key_actions = 1 << 4;
constexpr std::uint16_t key_behaviors = 1 << 5;
constexpr std::uint16_t virtual_mods = 1 << 6;
constexpr std::uint16_t virtual_mod_map = 1 << 7;
constexpr std::uint16_t all_map_parts = 0xff;

// Parts of the keyboard state (StateNotify details).
constexpr std::uint16_t modifier_latch = 1 << 2;
constexpr std::uint16_t modifier_lock = 1 << 3;
constexpr std::uint16_t group_state = 1 << 4;
constexpr std::uint16_t group_base = 1 << 5;
constexpr std::uint16_t group_latch = 1 << 6;
constexpr std::uint16_t group_lock = 1 << 7;

// Parts of GetNames' answer, by bit.
constexpr std::uint32_t keycodes_name = 1 << 0;
constexpr std::uint32_t geometry_name = 1 << 1;
constexpr std::uint32_t symbols_name = 1 << 2;
constexpr std::uint32_t phys_symbols_name = 1 << 3;
constexpr std::uint32_t types_name = 1 << 4;
constexpr std::uint32_t compat_name = 1 << 5;
constexpr std::uint32_t key_type_names = 1 << 6;
constexpr std::uint32_t kt_level_names = 1 << 7;
constexpr std::uint32_t indicator_names = 1 << 8;
constexpr std::uint32_t key_names = 1 << 9;
constexpr std::uint32_t key_aliases = 1 << 10;
constexpr std::uint32_t virtual_mod_names = 1 << 11;
constexpr std::uint32_t group_names = 1 << 12;
constexpr std::uint32_t radio_group_names = 1 << 13;

// A key's group info: its number of groups in the low four bits, and what
// an effective group beyond them selects.
constexpr std::uint8_t group_count_bits = 0x0f;
constexpr std::uint8_t out_of_range_bits = 0xc0;
constexpr std::uint8_t clamp_into_range = 0x40;
constexpr std::uint8_t redirect_into_range = 0x80;
constexpr int redirect_group_shift = 4;  // two bits: the group redirected to

constexpr int max_groups = 4;

}  // namespace glimwerk::x11::xkb
