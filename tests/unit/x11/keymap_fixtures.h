// The keymap replies captured from Xvfb (fixtures/, scripts/capture-keymaps),
// read once per test program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/keyboard_map.h"

namespace glimwerk::x11::fixtures {

// The captured layouts (the table's LAYOUT rows): the server's own keymap
// ("default"), the evdev layouts, and "us_ru" with its second group locked.
inline const std::vector<std::string> layouts = {
#define LAYOUT(name, layout, group, wine) #name,
#define TYPES(name, text, windows_types)
#include "../../tables/layout_texts.inc"
#undef TYPES
#undef LAYOUT
};

// One reply packet of a layout, e.g. reply("fr", "xkb_get_map").
const std::vector<std::uint8_t>& reply(const std::string& layout, const std::string& name);

// The model and state built from a layout's XKB replies; the test fails
// (and gets an empty model) when they are refused.
const KeyboardMap& xkb_map(const std::string& layout);
KeyboardState xkb_state(const std::string& layout);

}  // namespace glimwerk::x11::fixtures
