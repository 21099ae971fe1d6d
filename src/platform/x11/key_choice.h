// Which X key a Windows key code presses, so that codes keep their Windows
// meaning on every layout; which keysyms need a spare keycode; where a
// character is typed and with which modifiers; and which spare keycodes to
// bind. Pure functions of the keyboard model and its state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/keyboard_map.h"

namespace glimwerk::x11 {

// The key that Windows key code `code` presses in effective `group`:
// - a letter (65..90) or digit (48..57): the key that carries that character
//   (a letter in either case) at its lowest level of the group, pressed
//   without adding modifiers (AZERTY's "1" key types "&"); else the key in
//   the character's US position, by its XKB name (Russian "A" types "ф");
// - any other code of the key table: the key whose first level has the
//   code's keysym.
// Nullopt when the code has no keysym, or no key offers it: then a spare
// keycode bound to keysym_of_code[code] has to stand in.
std::optional<Keycode> key_for_code(const KeyboardMap& map, int group, std::uint8_t code);

// The keysyms of `codes` that key_for_code() finds no key for: those need a
// spare keycode. Each once, in the order of the first code that needs it.
std::vector<Keysym> keysyms_needing_spares(const KeyboardMap& map, int group,
                                           std::span<const std::uint8_t> codes);

// Keycodes that carry nothing: no keysym in any group or level and no
// modifier.
std::vector<Keycode> spare_keycodes(const KeyboardMap& map);

// The key to hold for real modifier `modifier` (0..7) in `group`: one of
// the modifier map's keys for it whose first level is a key that sets a
// modifier while held (Shift_L before Shift_R, ISO_Level3_Shift, Alt_L ...),
// never a lock such as Caps_Lock or Num_Lock. Nullopt when there is none.
std::optional<Keycode> modifier_key(const KeyboardMap& map, int group, int modifier);

// Where a character is typed: the key, and the real modifiers to hold
// while pressing it, each with its key.
struct KeyPlace {
    Keycode keycode = 0;
    ModMask modifiers = 0;
    std::array<Keycode, real_modifier_count> modifier_keys{};  // for each bit of `modifiers`

    friend bool operator==(const KeyPlace&, const KeyPlace&) = default;
};

// The key and modifiers that type `codepoint` in the state's group, on top
// of the latched and locked modifiers (with Caps Lock locked, "a" on an
// alphabetic key needs Shift). The lowest level that works wins; keypad
// keys come last (a terminal may read them as cursor keys); dead keys
// never match. Nullopt when the layout cannot type it: a spare keycode
// would have to be bound.
std::optional<KeyPlace> locate(char32_t codepoint, const KeyboardMap& map, const KeyboardState& state);

// A keysym bound to a spare keycode by this process, at the first level of
// its only group or, for text, at the second (typed with Shift).
struct Binding {
    Keycode keycode;
    Keysym keysym;
    std::uint8_t level = 0;

    friend bool operator==(const Binding&, const Binding&) = default;
};

struct SparePlan {
    std::vector<Binding> to_bind;   // the bindings to make, in order
    std::vector<Binding> bindings;  // ours afterwards, least recently used first
    std::vector<Keysym> skipped;    // no keycode left for these
};

// Which spare keycodes to bind for the keysyms `needed` now, keeping at
// most `cap` keycodes of ours so that most spare keycodes stay free for
// other programs. `ours` lists our bindings least recently used first; one
// that `map` no longer shows (someone replaced the keymap) is forgotten, so
// `map` must be the keymap as it is after our last bindings. A keysym
// already bound is reused; else the free second level of a keycode of ours
// is taken (with `levels` 2), or a free spare keycode; at the cap, our
// least recently used binding of a keysym not needed now is recycled; else
// the keysym is skipped. A keycode never holds a letter and its other case
// (the server would make Caps Lock choose between them), nor a keypad
// keysym at its second level; the keysyms of `first_level` (keys pressed by
// their key code, with no Shift) go to a first level only.
SparePlan plan_spare_bindings(const KeyboardMap& map, std::span<const Keycode> spare,
                              std::span<const Binding> ours, std::span<const Keysym> needed, std::size_t cap,
                              int levels = 1, std::span<const Keysym> first_level = {});

// The two keysyms a keycode of ours carries after `bindings` (the second 0
// when it has one), as its binding request writes them.
std::array<Keysym, 2> keysyms_of(std::span<const Binding> bindings, Keycode keycode);

}  // namespace glimwerk::x11
