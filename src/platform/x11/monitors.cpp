// Reading RandR's monitors and mapping absolute moves onto one of them.
#include "platform/x11/monitors.h"

#include <xcb/randr.h>

#include <algorithm>
#include <utility>

namespace glimwerk::x11 {

std::optional<std::vector<Monitor>> parse_monitors(Bytes reply)
{
    ByteReader in(reply);
    const std::uint8_t type = in.u8();
    in.skip(3);
    const std::uint32_t units = in.u32();
    in.skip(4);  // timestamp
    const std::uint32_t count = in.u32();
    in.skip(4 + 12);  // outputs in all, padding
    if (!in.ok() || type != 1 || reply.size() != 32 + std::size_t{units} * 4 || count > in.left() / 24)
        return std::nullopt;
    std::vector<Monitor> monitors;
    monitors.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        in.skip(4);  // name
        Monitor m;
        m.primary = in.u8() != 0;
        in.skip(1);  // automatic
        const std::uint16_t outputs = in.u16();
        m.area.left = static_cast<std::int16_t>(in.u16());
        m.area.top = static_cast<std::int16_t>(in.u16());
        m.area.width = in.u16();
        m.area.height = in.u16();
        in.skip(8 + std::size_t{outputs} * 4);  // size in millimetres, the outputs
        if (m.area.width > 0 && m.area.height > 0)
            monitors.push_back(m);
    }
    if (!in.ok())
        return std::nullopt;
    return monitors;
}

std::optional<Area> parse_screen_change(Bytes event, std::uint32_t root)
{
    ByteReader in(event);
    in.skip(1);
    const std::uint8_t rotation = in.u8();
    in.skip(10);  // sequence, timestamps
    const std::uint32_t window = in.u32();
    in.skip(8);  // request window, size index, subpixel order
    Area size;
    size.width = in.u16();
    size.height = in.u16();
    if (!in.ok() || window != root)
        return std::nullopt;
    // RandR 1.0's view: the size as the first CRTC turns it; the root is
    // the other way round then.
    if (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270))
        std::swap(size.width, size.height);
    return size;
}

Area absolute_area(const std::vector<Monitor>& monitors, Area screen)
{
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (primary != monitors.end())
        return primary->area;
    return monitors.empty() ? screen : monitors.front().area;
}

std::int32_t to_pixel(std::int32_t value, std::int32_t left, std::int32_t size)
{
    const std::int64_t v = std::clamp<std::int64_t>(value, 0, 65535);
    return left + static_cast<std::int32_t>(v * size / 65536);
}

}  // namespace glimwerk::x11
