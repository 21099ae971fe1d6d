// A real Lua 5.1 state with glimwerk offered to require, and the records a
// test expects, built field by field as the module should build them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lua_api.h"
#include "platform/recorder/recorder.h"
#include "unit/lua_state.h"

namespace glimwerk::testing {

extern "C" int luaopen_glimwerk(lua_State* L);

// A real Lua 5.1 state that has run g = require "glimwerk".
class Interpreter : public LuaState {
  public:
    Interpreter() : LuaState("glimwerk", luaopen_glimwerk) {}
};

using Records = std::vector<INPUT>;
using Calls = std::vector<Records>;  // one entry per SendInput call

INPUT key_record(WORD code, bool up, bool extended = false);
inline INPUT down(WORD code) { return key_record(code, false); }
inline INPUT up(WORD code) { return key_record(code, true); }
inline INPUT down_ext(WORD code) { return key_record(code, false, true); }
inline INPUT up_ext(WORD code) { return key_record(code, true, true); }
INPUT unit_record(char16_t unit, bool up);
INPUT mouse_record(DWORD flags, DWORD data = 0, LONG dx = 0, LONG dy = 0);

// What type() sends for `units`: each UTF-16 unit pressed and released, with
// u'\r' standing for the Enter key and u'\t' for Tab.
Records typed(const std::u16string& units);
Records join(const Calls& calls);

std::string describe(const INPUT& record);
std::string describe(const Records& records);
std::string describe(const Calls& calls);
// Every SendInput call since the last clear, checking that each passed the
// record size and a count matching its records.
Calls recorded();
// Success when the calls since the last clear are exactly `want`, byte for
// byte (fields the module should not touch stay zero); else both, shown.
::testing::AssertionResult sent_exactly(const Calls& want);

}  // namespace glimwerk::testing
