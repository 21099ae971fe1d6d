// Monitors: a RandR GetMonitors reply read with every length checked, the
// root's size from a ScreenChangeNotify event, and the area absolute moves
// span.
#include "platform/x11/monitors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace glimwerk::x11 {
namespace {

// Encodes RandR replies and events byte by byte from small shapes and checks what the parsers make
// of them. reply() turns a list of monitors into a well-formed GetMonitors reply and
// screen_change() does the same for an event. The tests hand those bytes to parse_monitors() and
// parse_screen_change(), or damage a good reply first. Numbers go in through put() in the host's
// byte order, and the tables pair an input with the Area or pixel expected from it.
struct MonitorShape {
    std::int16_t x, y;
    std::uint16_t w, h;
    bool primary;
    std::uint16_t outputs = 1;
};

template <typename T> void put(std::vector<std::uint8_t>& out, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

std::vector<std::uint8_t> reply(const std::vector<MonitorShape>& monitors)
{
    std::vector<std::uint8_t> out{1, 0, 7, 0};
    put<std::uint32_t>(out, 0);  // length, set below
    put<std::uint32_t>(out, 1234);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(monitors.size()));
    put<std::uint32_t>(out, 0);
    // The fixed part of a reply is 32 bytes with the monitor count at offset 12; what is left of
    // it is zero padding.
    out.resize(32);
    for (const MonitorShape& m : monitors) {
        put<std::uint32_t>(out, 99);
        out.push_back(m.primary);
        out.push_back(1);
        put<std::uint16_t>(out, m.outputs);
        put(out, m.x);
        put(out, m.y);
        put(out, m.w);
        put(out, m.h);
        put<std::uint32_t>(out, 300);
        put<std::uint32_t>(out, 200);
        for (int i = 0; i < m.outputs; ++i)
            put<std::uint32_t>(out, 0x40 + i);
    }
    // The length field counts four-byte units after the first 32 bytes. Two monitors with one
    // output each take 2 * (24 + 4) = 56 bytes, so it says 14.
    const auto units = static_cast<std::uint32_t>((out.size() - 32) / 4);
    std::memcpy(out.data() + 4, &units, 4);
    return out;
}

bool same(const Area& a, const Area& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(Monitors, ThePrimaryElseTheFirstElseTheWholeScreen)
{
    const Area screen{0, 0, 3000, 1200};
    struct Row {
        const char* what;
        std::vector<MonitorShape> monitors;
        Area expected;
    };
    const Row rows[] = {
        {"primary on the right",
         {{0, 0, 1280, 1024, false}, {1280, 0, 1600, 1200, true}},
         {1280, 0, 1600, 1200}},
        {"primary on the left", {{0, 0, 1280, 1024, true}, {1280, 0, 1600, 1200, false}}, {0, 0, 1280, 1024}},
        {"no primary", {{100, 50, 800, 600, false}, {0, 0, 640, 480, false}}, {100, 50, 800, 600}},
        {"no monitor", {}, screen},
        {"a monitor without outputs counts", {{0, 10, 640, 480, true, 0}}, {0, 10, 640, 480}},
    };
    for (const Row& row : rows) {
        const auto bytes = reply(row.monitors);
        const auto monitors = parse_monitors(bytes);
        ASSERT_TRUE(monitors.has_value()) << row.what;
        EXPECT_TRUE(same(absolute_area(*monitors, screen), row.expected)) << row.what;
    }
}

TEST(Monitors, AReplyThatLiesIsRefused)
{
    const auto good = reply({{0, 0, 800, 600, true, 2}, {800, 0, 800, 600, false, 1}});
    ASSERT_TRUE(parse_monitors(good).has_value());
    // The good reply has 32 + (24 + 8) + (24 + 4) = 92 bytes, so the cuts run from 0 to 88 and
    // fall in the header, inside a monitor and among its outputs, while the header, where it
    // survives, still claims the full size.
    for (std::size_t cut = 0; cut < good.size(); cut += 4) {
        std::vector<std::uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(parse_monitors(shorter).has_value()) << "cut at " << cut;
    }
    auto more_monitors = good;
    more_monitors[12] = 3;  // claims a third monitor that is not there
    EXPECT_FALSE(parse_monitors(more_monitors).has_value());
    auto more_outputs = good;
    more_outputs[32 + 6] = 200;  // the first monitor claims 200 outputs
    EXPECT_FALSE(parse_monitors(more_outputs).has_value());
    auto huge_count = good;
    // At 24 bytes a monitor this count needs 0x180000000 bytes, more than 32 bits hold, so a size
    // check done in 32-bit arithmetic would see a wrapped total.
    const std::uint32_t lots = 0x10000000;
    std::memcpy(huge_count.data() + 12, &lots, 4);
    EXPECT_FALSE(parse_monitors(huge_count).has_value());
}

// A ScreenChangeNotify event as the server sends it: the size as the first
// CRTC's rotation turns it.
std::vector<std::uint8_t> screen_change(std::uint8_t rotation, std::uint32_t root, std::uint16_t w,
                                        std::uint16_t h)
{
    std::vector<std::uint8_t> out{0x59, rotation, 3, 0};
    put<std::uint32_t>(out, 1000);  // timestamp
    put<std::uint32_t>(out, 900);   // configuration timestamp
    put(out, root);
    put<std::uint32_t>(out, root);  // the window that asked
    put<std::uint16_t>(out, 0);     // size index
    put<std::uint16_t>(out, 0);     // subpixel order
    put(out, w);
    put(out, h);
    put<std::uint16_t>(out, 800);  // millimetres
    put<std::uint16_t>(out, 300);
    return out;
}

TEST(Monitors, AScreenChangeGivesTheRootsSize)
{
    constexpr std::uint32_t root = 0x3a1;
    struct Row {
        const char* what;
        std::vector<std::uint8_t> event;
        std::optional<Area> expected;
    };
    // Rotations 2 and 8 are quarter turns, so the expected area swaps the event's width and
    // height: 1024x3104 becomes 3104x1024. The half turn and the reflection bit 16 leave the two
    // as sent.
    const Row rows[] = {
        {"upright", screen_change(1, root, 3104, 1024), Area{0, 0, 3104, 1024}},
        {"mirrored", screen_change(1 | 16, root, 3104, 1024), Area{0, 0, 3104, 1024}},
        {"upside down", screen_change(4, root, 2304, 1488), Area{0, 0, 2304, 1488}},
        {"turned left", screen_change(2, root, 1024, 3104), Area{0, 0, 3104, 1024}},
        {"turned right", screen_change(8, root, 1488, 2304), Area{0, 0, 2304, 1488}},
        {"another screen's root", screen_change(1, root + 1, 3104, 1024), std::nullopt},
        {"short", std::vector<std::uint8_t>(27, 0), std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = parse_screen_change(row.event, root);
        // Equal presence is asserted first, so a value in got means that row.expected can be
        // dereferenced too.
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.what;
        if (got) {
            EXPECT_TRUE(same(*got, *row.expected))
                << row.what << ": " << got->width << "x" << got->height << ", expected "
                << row.expected->width << "x" << row.expected->height;
        }
    }
}

TEST(Monitors, ToPixelClampsThenTakesTheFloorWithinTheMonitor)
{
    struct Row {
        std::int32_t v, left, size, pixel;
    };
    // The expected pixels follow left + floor(v * size / 65536) with v first held to 0..65535:
    // 65535 on 1280+1600 gives 1280 + 1599 = 2879, and 32768 * 1001 / 65536 = 500.5 gives 500. The
    // smallest value is written as a subtraction because 2147483648 doesn't fit an int.
    const Row rows[] = {{0, 1280, 1600, 1280},     {65535, 1280, 1600, 2879}, {32768, 0, 1001, 500},
                        {-1, -1024, 1024, -1024},  {70000, 0, 768, 767},      {2147483647, 10, 10, 19},
                        {-2147483647 - 1, 5, 2, 5}};
    for (const Row& r : rows)
        EXPECT_EQ(to_pixel(r.v, r.left, r.size), r.pixel) << r.v << " on " << r.left << "+" << r.size;
}

}  // namespace
}  // namespace glimwerk::x11
