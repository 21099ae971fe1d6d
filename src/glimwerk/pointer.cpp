// The pointer in pixels and the mouse buttons and wheel. Pixels are the
// virtual screen's: (0, 0) is the primary monitor's top-left corner, other
// monitors lie around it, and positions beyond the desktop go to its edge.
//
// A move is one absolute record over the whole desktop (VIRTUALDESK), which
// Windows maps as pixel = left + floor(v * width / 65536); the handlers send
// the smallest v that maps onto the pixel, so every pixel is reached, the
// last one included. A relative move is made absolute from the pointer's
// position, since Windows would scale a relative record by the user's
// pointer speed and acceleration.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "glimwerk/batch.h"
#include "glimwerk/handlers.h"

namespace glimwerk::script {
namespace {

const char* const button_names[] = {"left", "right", "middle", "x1", "x2", nullptr};
constexpr lua_Integer most_clicks = 100;     // all of them in one batch
constexpr lua_Integer most_notches = 10000;  // 1.2 million units, far from mouseData's limits

// Left when left out; anything else must be a string (LuaJIT's own
// luaL_checkoption would take any non-string for the default).
int check_button(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return 0;
    luaL_checkstring(L, arg);
    return luaL_checkoption(L, arg, nullptr, button_names);
}

// An integer argument within [low, high], else an argument error naming
// `range`. The range is checked on the number, before Lua converts it.
lua_Integer check_bounded(lua_State* L, int arg, lua_Integer low, lua_Integer high, const char* range)
{
    const lua_Number n = luaL_checknumber(L, arg);
    if (!(n >= static_cast<lua_Number>(low) && n <= static_cast<lua_Number>(high)))
        luaL_argerror(L, arg, range);
    return luaL_checkinteger(L, arg);
}

// A coordinate: any number; beyond 32 bits it saturates (the desktop's
// edges are well inside), NaN is refused.
std::int64_t check_coordinate(lua_State* L, int arg)
{
    constexpr lua_Number limit = 2147483647.0;
    const lua_Number n = luaL_checknumber(L, arg);
    if (std::isnan(n))
        luaL_argerror(L, arg, "number expected, got nan");
    if (n > limit || n < -limit)
        return n > 0 ? INT32_MAX : INT32_MIN;
    return luaL_checkinteger(L, arg);
}

struct Span {
    int origin;
    int size;
};

Span horizontal() { return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN)}; }
Span vertical() { return {GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}; }

// The smallest v in 0..65535 with origin + floor(v * size / 65536) == pixel,
// for the pixel clamped onto the span.
LONG normalized(std::int64_t pixel, Span span)
{
    const std::int64_t offset = std::clamp<std::int64_t>(pixel - span.origin, 0, span.size - 1);
    return static_cast<LONG>((offset * 65536 + span.size - 1) / span.size);
}

void move_to(lua_State* L, std::int64_t x, std::int64_t y)
{
    const Span across = horizontal(), down = vertical();
    if (across.size <= 0 || down.size <= 0)
        return;  // no desktop to aim at
    Batch batch;
    INPUT& r = batch.add(INPUT_MOUSE);
    r.mi.dx = normalized(x, across);
    r.mi.dy = normalized(y, down);
    r.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    send(L, batch);
}

int button(lua_State* L, bool up)
{
    Batch batch;
    add_button(batch, check_button(L, 1), up);
    send(L, batch);
    return 0;
}

void add_wheel(Batch& batch, DWORD flags, lua_Integer notches)
{
    if (notches == 0)
        return;
    INPUT& r = batch.add(INPUT_MOUSE);
    r.mi.dwFlags = flags;
    r.mi.mouseData = static_cast<DWORD>(static_cast<std::int32_t>(notches * WHEEL_DELTA));
}

}  // namespace

int buttonDown(lua_State* L) { return button(L, false); }
int buttonUp(lua_State* L) { return button(L, true); }

int click(lua_State* L)
{
    const int b = check_button(L, 1);
    const lua_Integer count =
        lua_isnoneornil(L, 2) ? 1 : check_bounded(L, 2, 1, most_clicks, "count must be between 1 and 100");
    Batch batch;
    for (lua_Integer i = 0; i < count; ++i) {
        add_button(batch, b, false);
        add_button(batch, b, true);
    }
    send_and_undo(L, batch);
    return 0;
}

int scroll(lua_State* L)
{
    constexpr const char* range = "notches must be between -10000 and 10000";
    const lua_Integer up = check_bounded(L, 1, -most_notches, most_notches, range);
    const lua_Integer right =
        lua_isnoneornil(L, 2) ? 0 : check_bounded(L, 2, -most_notches, most_notches, range);
    Batch batch;
    add_wheel(batch, MOUSEEVENTF_WHEEL, up);
    add_wheel(batch, MOUSEEVENTF_HWHEEL, right);
    send(L, batch);
    return 0;
}

int moveTo(lua_State* L)
{
    const std::int64_t x = check_coordinate(L, 1), y = check_coordinate(L, 2);
    move_to(L, x, y);
    return 0;
}

int move(lua_State* L)
{
    const std::int64_t dx = check_coordinate(L, 1), dy = check_coordinate(L, 2);
    POINT at;
    if (GetCursorPos(&at))
        move_to(L, at.x + dx, at.y + dy);
    return 0;
}

int position(lua_State* L)
{
    POINT at;
    if (!GetCursorPos(&at)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, at.x);
    lua_pushinteger(L, at.y);
    return 2;
}

int screenSize(lua_State* L)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

}  // namespace glimwerk::script
