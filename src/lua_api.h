// Lua's C API, included the same way everywhere. The module resolves these
// symbols from its host, so one build serves Lua 5.1 and LuaJIT alike.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
