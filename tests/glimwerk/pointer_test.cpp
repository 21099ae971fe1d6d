// The pointer in pixels on simulated desktops: moveTo reaches every pixel
// exactly (the last one included, with the smallest normalized value that
// lands there, on desktops whose origin is negative too), move adds exactly
// its pixels, position and screenSize read the system, and nothing is sent
// when the desktop cannot be known.
#include <ostream>
#include <string>

#include "interpreter.h"

namespace glimwerk::recorder {

// Found by the test's name printer next to the type.
std::ostream& operator<<(std::ostream& out, const Screen& s)
{
    return out << s.width << "x" << s.height << "@" << s.left << "," << s.top;
}

}  // namespace glimwerk::recorder

namespace glimwerk::testing {
namespace {

// Windows' mapping of a normalized value onto the desktop.
long long landing(long long v, int origin, int size) { return origin + v * size / 65536; }

class Desktops : public ::testing::TestWithParam<recorder::Screen> {
  protected:
    void SetUp() override
    {
        recorder::reset();
        recorder::set_screen(GetParam());
    }
    Interpreter lua;
};

// Along one axis at a time, every pixel from one edge to the other (or a
// spread of them on a wide desktop), and positions beyond both edges.
void sweep(Interpreter& lua, const recorder::Screen& s, bool across)
{
    const int origin = across ? s.left : s.top, size = across ? s.width : s.height;
    const int other = across ? s.top + s.height / 2 : s.left + s.width / 2;
    const int step = size > 5000 ? 7 : 1;
    std::string pixels = "{";
    for (int p = origin; p < origin + size; p += step)
        pixels += std::to_string(p) + ",";
    pixels += std::to_string(origin + size - 1) + "," + std::to_string(origin - 1) + "," +
              std::to_string(origin + size) + "," + std::to_string(origin - 100000) + "}";
    recorder::clear();
    const std::string call =
        across ? "g.moveTo(p, " + std::to_string(other) + ")" : "g.moveTo(" + std::to_string(other) + ", p)";
    ASSERT_EQ(lua.run("for _, p in ipairs(" + pixels + ") do " + call + " end"), "");
    const Calls calls = recorded();
    int failures = 0;
    std::size_t i = 0;
    for (std::size_t start = 1; start < pixels.size() && failures < 5; ++i) {
        const std::size_t end = pixels.find_first_of(",}", start);
        const long long wanted = std::stoll(pixels.substr(start, end - start));
        start = end + 1;
        const long long on_desktop =
            std::max<long long>(origin, std::min<long long>(wanted, origin + size - 1));
        ASSERT_LT(i, calls.size());
        ASSERT_EQ(calls[i].size(), 1u);
        const MOUSEINPUT& m = calls[i][0].mi;
        EXPECT_EQ(m.dwFlags,
                  static_cast<DWORD>(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK));
        const long long v = across ? m.dx : m.dy;
        const long long v_other = across ? m.dy : m.dx;
        const int other_origin = across ? s.top : s.left, other_size = across ? s.height : s.width;
        const bool exact = v >= 0 && v <= 65535 && landing(v, origin, size) == on_desktop &&
                           (v == 0 || landing(v - 1, origin, size) < on_desktop) &&
                           landing(v_other, other_origin, other_size) == other;
        if (!exact && ++failures)
            ADD_FAILURE() << "pixel " << wanted << (across ? " across" : " down") << ": v=" << v
                          << " lands on " << landing(v, origin, size) << ", v-1 on "
                          << landing(v - 1, origin, size) << ", wanted " << on_desktop
                          << " (other axis v=" << v_other << ")";
    }
    EXPECT_EQ(i, calls.size());
}

TEST_P(Desktops, MoveToLandsOnEveryPixel)
{
    sweep(lua, GetParam(), true);
    sweep(lua, GetParam(), false);
}

TEST_P(Desktops, TheSimulatedPointerIsWhereMoveToAimed)
{
    const recorder::Screen s = GetParam();
    const int right = s.left + s.width - 1, bottom = s.top + s.height - 1;
    for (const POINT p : {POINT{s.left, s.top}, POINT{right, bottom}, POINT{0, 0}, POINT{right, s.top}}) {
        ASSERT_EQ(lua.run("g.moveTo(" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                          ") x, y = g.position() assert(x == " + std::to_string(p.x) +
                          " and y == " + std::to_string(p.y) + ", x .. ',' .. y)"),
                  "");
    }
}

TEST_P(Desktops, MoveAddsExactlyItsPixels)
{
    const recorder::Screen s = GetParam();
    recorder::set_cursor({s.left, s.top});
    // Thirty steps of (7, 3), as many back, then past the edges.
    ASSERT_EQ(lua.run("for _ = 1, 30 do g.move(7, 3) end "
                      "local x, y = g.position() assert(x == " +
                      std::to_string(s.left + std::min(210, s.width - 1)) +
                      " and y == " + std::to_string(s.top + std::min(90, s.height - 1)) + ", x .. ',' .. y)"),
              "");
    ASSERT_EQ(lua.run("g.move(-100000, -100000) local x, y = g.position() assert(x == " +
                      std::to_string(s.left) + " and y == " + std::to_string(s.top) +
                      ", x .. ',' .. y)"
                      " g.move(2^40, 2^40) x, y = g.position() assert(x == " +
                      std::to_string(s.left + s.width - 1) +
                      " and y == " + std::to_string(s.top + s.height - 1) + ", x .. ',' .. y)"),
              "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, Desktops, ::testing::Values(
    recorder::Screen{0, 0, 1024, 768, 1024, 768},
    recorder::Screen{0, 0, 1920, 1080, 1920, 1080},
    recorder::Screen{0, 0, 1366, 768, 1366, 768},
    recorder::Screen{0, 0, 3, 7, 3, 7},
    recorder::Screen{0, 0, 1, 1, 1, 1},
    recorder::Screen{0, 0, 7680, 4320, 7680, 4320},
    recorder::Screen{0, 0, 65536, 3, 65536, 3},
    recorder::Screen{-1280, 0, 3200, 1080, 1920, 1080},     // a monitor left of the primary
    recorder::Screen{0, -1080, 1920, 2160, 1920, 1080},     // one above it
    recorder::Screen{-1920, -300, 5760, 1440, 1920, 1080},  // one each side, offset
    recorder::Screen{-7, -3, 11, 13, 5, 5}));
// clang-format on

class Pointer : public ::testing::Test {
  protected:
    void SetUp() override { recorder::reset(); }
    Interpreter lua;
};

TEST_F(Pointer, PositionAndScreenSizeReadTheSystem)
{
    recorder::set_screen({-1280, -20, 3200, 1100, 1920, 1080});
    recorder::set_cursor({-5, 20});
    EXPECT_EQ(
        lua.run("local x, y = g.position() assert(x == -5 and y == 20, tostring(x) .. ',' .. tostring(y))"
                "local w, h = g.screenSize() assert(w == 1920 and h == 1080, w .. 'x' .. h)"
                "assert(select('#', g.position()) == 2 and select('#', g.screenSize()) == 2)"),
        "");
    EXPECT_TRUE(sent_exactly({}));
}

TEST_F(Pointer, WhenTheDesktopCannotBeKnownNothingIsSentAndTheQueriesGiveNil)
{
    recorder::set_screen_known(false);
    EXPECT_EQ(lua.run("assert(select('#', g.position()) == 1 and g.position() == nil)"
                      "assert(select('#', g.screenSize()) == 1 and g.screenSize() == nil)"
                      "g.moveTo(10, 10) g.move(1, 1)"),
              "");
    EXPECT_TRUE(sent_exactly({}));
}

}  // namespace
}  // namespace glimwerk::testing
