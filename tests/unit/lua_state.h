// A fresh Lua 5.1 state with a module loaded as `g`, for tests that drive
// the handlers the way a script does.
#pragma once

#include <string>

#include "lua_api.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name Lua looks for
extern "C" int luaopen__Glimwerk(lua_State* L);

namespace glimwerk::testing {

class LuaState {
  public:
    // `module` is offered to require through `open` (package.preload), as a
    // host would find it on disk, and required as `g`.
    LuaState(const char* module, lua_CFunction open);
    LuaState() : LuaState("_Glimwerk", luaopen__Glimwerk) {}
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Runs `code`; returns "" on success or the error message it raised.
    std::string run(const std::string& code);
    // lua_close now (the destructor then does nothing).
    void close();

    lua_State* get() const { return L_; }

  private:
    lua_State* L_;
};

}  // namespace glimwerk::testing
