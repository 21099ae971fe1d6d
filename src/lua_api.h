// Lua's C API, included the same way everywhere, and the one place where Lua
// versions differ for this module. The module resolves these symbols from its
// host, so one build serves Lua 5.1 and LuaJIT alike; 5.2, 5.3 and 5.4 each
// need their own build (cmake -DGLIMWERK_LUA=5.2 and so on).
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#if defined(GLIMWERK_LUA_VERSION_NUM)
static_assert(LUA_VERSION_NUM == GLIMWERK_LUA_VERSION_NUM, "lua.h is not the Lua the build asked for");
#endif

namespace glimwerk {

// Registers `functions` as the module table `name` and leaves that table on
// the stack, with Lua 5.1's result on every version: the table recorded in
// package.loaded (when it already holds one) or else the global of that
// name (reused when it is a table, created when it is nil), which is then
// recorded in package.loaded too. A global of that name that is not a table
// raises 5.1's error. Lua 5.2 dropped luaL_openlib (5.4 dropped even the
// compatibility macro), so there it is done by hand with the same steps.
inline void open_module(lua_State* L, const char* name, const luaL_Reg* functions)
{
#if LUA_VERSION_NUM == 501
    luaL_openlib(L, name, functions, 0);
#else
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            int count = 0;
            while (functions[count].name != nullptr)
                ++count;
            lua_createtable(L, 0, count);
            lua_pushstring(L, name);
            lua_pushvalue(L, -2);
            lua_settable(L, -4);  // as 5.1: a metamethod on the globals sees it
        } else if (!lua_istable(L, -1)) {
            luaL_error(L, "name conflict for module '%s'", name);
        }
        lua_remove(L, -2);  // the globals
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);  // package.loaded
    luaL_setfuncs(L, functions, 0);
#endif
}

}  // namespace glimwerk
