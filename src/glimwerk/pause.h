// Waiting between steps: sleep() and type()'s pause between characters.
#pragma once

#include "lua_api.h"

namespace glimwerk::script {

// Argument `arg` as seconds: 0 up to a little over eleven days (longer
// waits would overflow Windows' millisecond count). `optional`: nil or
// nothing reads as 0.
double check_seconds(lua_State* L, int arg, bool optional);

// Blocks the calling thread; Windows rounds to its timer's ticks.
void pause(double seconds);

}  // namespace glimwerk::script
