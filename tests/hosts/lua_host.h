/* What the native hosts share: a fresh Lua state with the standard
 * libraries, and protected calls that report a Lua error on stderr. The
 * same code builds against liblua5.1 and libluajit-5.1. */
#pragma once

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <stdio.h>
#include <stdlib.h>

static lua_State* new_interpreter(void)
{
    lua_State* L = luaL_newstate();
    if (!L) {
        fputs("host: cannot create a Lua state\n", stderr);
        exit(2);
    }
    luaL_openlibs(L);
    return L;
}

/* Calls the function below its `count` arguments on the stack, keeping
 * `results` results; 0 when it raised. */
static int protected_call(lua_State* L, int count, int results)
{
    if (lua_pcall(L, count, results, 0) == 0)
        return 1;
    fprintf(stderr, "host: %s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
    return 0;
}

/* Compiles `chunk` and calls it with the integer arguments, keeping
 * `results` results on the stack; 0 when it raised. */
static int run_chunk(lua_State* L, const char* chunk, const lua_Integer* args, int count, int results)
{
    if (luaL_loadstring(L, chunk) != 0) {
        fprintf(stderr, "host: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return 0;
    }
    for (int i = 0; i < count; i++)
        lua_pushinteger(L, args[i]);
    return protected_call(L, count, results);
}
