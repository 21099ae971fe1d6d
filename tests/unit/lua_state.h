// A fresh Lua 5.1 state with the module loaded, for tests that drive the
// handlers the way a script does.
#pragma once

#include <string>

#include "lua_api.h"

namespace glimwerk::testing {

class LuaState {
  public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Runs `code`; returns "" on success or the error message it raised.
    std::string run(const std::string& code);

    lua_State* get() const { return L_; }

  private:
    lua_State* L_;
};

}  // namespace glimwerk::testing
