// Where absolute moves land: the monitors RandR reports on a screen, and
// the area Windows' 0..65535 spans, the primary monitor (else the first
// one, else the whole screen when RandR reports none).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/bytes.h"

namespace glimwerk::x11 {

// A rectangle in root-window pixels.
struct Area {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Monitor {
    Area area;
    bool primary = false;
};

// A RandR GetMonitors reply; nothing when any length in it lies.
std::optional<std::vector<Monitor>> parse_monitors(Bytes reply);

// The root's size from a RandR ScreenChangeNotify event on `root`;
// nothing for another root or a short event.
std::optional<Area> parse_screen_change(Bytes event, std::uint32_t root);

// The area 0..65535 spans on a screen of `screen` size with `monitors`.
Area absolute_area(const std::vector<Monitor>& monitors, Area screen);

// One coordinate of an absolute move: clamped to 0..65535, then
// left + floor(v * size / 65536).
std::int32_t to_pixel(std::int32_t value, std::int32_t left, std::int32_t size);

}  // namespace glimwerk::x11
