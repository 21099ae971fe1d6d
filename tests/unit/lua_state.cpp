// The module is linked into the test itself (recorder backend) and offered
// to require through package.preload, as a host would find it on disk.
#include "unit/lua_state.h"

extern "C" {
#include <lualib.h>
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name Lua looks for
extern "C" int luaopen__Glimwerk(lua_State* L);

namespace glimwerk::testing {

LuaState::LuaState() : L_(luaL_newstate())
{
    luaL_openlibs(L_);
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    lua_pushcfunction(L_, luaopen__Glimwerk);
    lua_setfield(L_, -2, "_Glimwerk");
    lua_pop(L_, 2);
    run("g = require '_Glimwerk'");
}

LuaState::~LuaState() { lua_close(L_); }

std::string LuaState::run(const std::string& code)
{
    if (luaL_loadstring(L_, code.c_str()) != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
        std::string message = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return message;
    }
    return "";
}

}  // namespace glimwerk::testing
