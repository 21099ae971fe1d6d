// The handlers behind the glimwerk module's function table. Each reads its
// arguments (raising Lua's argument errors before anything is sent), builds
// the records of the whole call and hands them to SendInput in one call.
#pragma once

#include "lua_api.h"

namespace glimwerk::script {

int keyDown(lua_State* L);
int keyUp(lua_State* L);
int key(lua_State* L);
int hotkey(lua_State* L);
int type(lua_State* L);

int buttonDown(lua_State* L);
int buttonUp(lua_State* L);
int click(lua_State* L);
int scroll(lua_State* L);
int moveTo(lua_State* L);
int move(lua_State* L);
int position(lua_State* L);
int screenSize(lua_State* L);

int sleep(lua_State* L);
int releaseAll(lua_State* L);
int ready(lua_State* L);

// Sets up this interpreter's record of what is held, released when the
// interpreter closes.
void open_held(lua_State* L);

}  // namespace glimwerk::script
