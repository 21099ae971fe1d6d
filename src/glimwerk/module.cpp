// The glimwerk module: require "glimwerk" registers the function table and
// returns it, and sets up this interpreter's record of what it holds down,
// so that nothing stays pressed after the interpreter closes.
//
//   keyDown keyUp key hotkey type            keys by name, and text
//   buttonDown buttonUp click scroll         buttons and the wheel
//   moveTo move position screenSize          the pointer, in pixels
//   sleep releaseAll ready                   pacing, cleanup, readiness
#include "glimwerk/handlers.h"
#include "lua_api.h"
#include "platform/export.h"

namespace glimwerk::script {
namespace {

// clang-format off
constexpr luaL_Reg functions[] = {
    {"keyDown", keyDown},
    {"keyUp", keyUp},
    {"key", key},
    {"hotkey", hotkey},
    {"type", type},
    {"buttonDown", buttonDown},
    {"buttonUp", buttonUp},
    {"click", click},
    {"scroll", scroll},
    {"moveTo", moveTo},
    {"move", move},
    {"position", position},
    {"screenSize", screenSize},
    {"sleep", sleep},
    {"releaseAll", releaseAll},
    {"ready", ready},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace
}  // namespace glimwerk::script

GLIMWERK_EXPORT int luaopen_glimwerk(lua_State* L)
{
    glimwerk::script::open_held(L);
    glimwerk::open_module(L, "glimwerk", glimwerk::script::functions);
    return 1;
}
