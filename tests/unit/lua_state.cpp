// The module is linked into the test itself (recorder backend).
#include "unit/lua_state.h"

extern "C" {
#include <lualib.h>
}

namespace glimwerk::testing {

LuaState::LuaState(const char* module, lua_CFunction open) : L_(luaL_newstate())
{
    luaL_openlibs(L_);
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    lua_pushcfunction(L_, open);
    lua_setfield(L_, -2, module);
    lua_pop(L_, 2);
    run(std::string("g = require '") + module + "'");
}

LuaState::~LuaState() { close(); }

void LuaState::close()
{
    if (L_ != nullptr)
        lua_close(L_);
    L_ = nullptr;
}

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
