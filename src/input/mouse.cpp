// Pointer moves and the three buttons: one mouse record per call.
//
// Coordinates go into the record as the script gives them (0..65535 across
// the screen for moveAbs, pixels for moveRel); the only change is that a
// 64-bit integer beyond the record's 32-bit field saturates instead of
// wrapping to an unrelated position. A number Lua's conversion cannot make an
// integer of (the infinities, anything beyond the integer's range, NaN) comes
// out of it as the smallest integer whatever its sign; it saturates by its
// own sign instead, and NaN gives 0.
#include <algorithm>
#include <cmath>
#include <limits>

#include "input/handlers.h"
#include "input/record.h"

namespace glimwerk {
namespace {

LONG check_coordinate(lua_State* L, int arg)
{
    using Limits = std::numeric_limits<LONG>;
    const lua_Integer value = luaL_checkinteger(L, arg);
    if (value == std::numeric_limits<lua_Integer>::min()) {
        const lua_Number number = lua_tonumber(L, arg);
        if (std::isnan(number))
            return 0;
        return number > 0 ? Limits::max() : Limits::min();
    }
    return static_cast<LONG>(std::clamp<lua_Integer>(value, Limits::min(), Limits::max()));
}

int move(lua_State* L, DWORD flags)
{
    INPUT record = blank_record(INPUT_MOUSE);
    record.mi.dx = check_coordinate(L, 1);
    record.mi.dy = check_coordinate(L, 2);
    record.mi.dwFlags = flags;
    inject(record);
    return 0;
}

int button(DWORD flags)
{
    INPUT record = blank_record(INPUT_MOUSE);
    record.mi.dwFlags = flags;
    inject(record);
    return 0;
}

}  // namespace

int moveAbs(lua_State* L) { return move(L, MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE); }
int moveRel(lua_State* L) { return move(L, MOUSEEVENTF_MOVE); }

int leftDown(lua_State*) { return button(MOUSEEVENTF_LEFTDOWN); }
int leftUp(lua_State*) { return button(MOUSEEVENTF_LEFTUP); }
int rightDown(lua_State*) { return button(MOUSEEVENTF_RIGHTDOWN); }
int rightUp(lua_State*) { return button(MOUSEEVENTF_RIGHTUP); }
int middleDown(lua_State*) { return button(MOUSEEVENTF_MIDDLEDOWN); }
int middleUp(lua_State*) { return button(MOUSEEVENTF_MIDDLEUP); }

}  // namespace glimwerk
