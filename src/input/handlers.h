// The 14 handlers behind the module's function table. Each reads its
// arguments, fills one input record and injects it alone; each returns 0.
#pragma once

#include "lua_api.h"

namespace glimwerk {

int moveAbs(lua_State* L);
int moveRel(lua_State* L);
int leftDown(lua_State* L);
int leftUp(lua_State* L);
int rightDown(lua_State* L);
int rightUp(lua_State* L);
int middleDown(lua_State* L);
int middleUp(lua_State* L);

int keyDown(lua_State* L);
int keyUp(lua_State* L);
int altDown(lua_State* L);
int altUp(lua_State* L);
int ctrlDown(lua_State* L);
int ctrlUp(lua_State* L);

}  // namespace glimwerk
