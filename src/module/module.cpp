// The module entry: require "_Glimwerk" registers the function table and
// returns it. 20 script names share 14 handlers; the odd pairings
// (enterDown presses Control, shiftDown adds no Shift) are deliberate.
#include "input/handlers.h"
#include "lua_api.h"
#include "platform/export.h"

namespace glimwerk {
namespace {

// clang-format off
constexpr luaL_Reg functions[] = {
    {"altDown", altDown},
    {"altUp", altUp},
    {"ctrlDown", ctrlDown},
    {"ctrlUp", ctrlUp},
    {"enterDown", ctrlDown},
    {"enterUp", ctrlUp},
    {"funcUp", keyUp},
    {"funcDown", keyDown},
    {"keyDown", keyDown},
    {"keyUp", keyUp},
    {"leftDown", leftDown},
    {"leftUp", leftUp},
    {"middleDown", middleDown},
    {"middleUp", middleUp},
    {"moveAbs", moveAbs},
    {"moveRel", moveRel},
    {"rightDown", rightDown},
    {"rightUp", rightUp},
    {"shiftDown", keyDown},
    {"shiftUp", keyUp},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace
}  // namespace glimwerk

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name Lua looks for
GLIMWERK_EXPORT int luaopen__Glimwerk(lua_State* L)
{
    glimwerk::open_module(L, "_Glimwerk", glimwerk::functions);
    return 1;
}
