// Turns arbitrary bytes into a sequence of calls of the module's 20 script
// functions, with arguments of every Lua type, and pushes those arguments
// onto a real lua_State. Shared by the Linux fuzz target and the Windows
// replay, so it uses nothing but Lua's C API and the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "lua_api.h"

namespace glimwerk::fuzz {

// What a function reads, which decides the arguments Lua's checks accept.
enum class Takes {
    nothing,      // fixed keys and buttons: any arguments
    text,         // argument 1 a string or a number
    coordinates,  // arguments 1 and 2 numbers or numeric strings
};

struct ScriptFunction {
    const char* name;
    Takes takes;
};

// In the module table's order, from the tests' one table of the functions.
inline constexpr ScriptFunction script_functions[] = {
#define FUNCTION(name, takes, example, type, key, flags) {#name, Takes::takes},
#include "tests/tables/functions.inc"
#undef FUNCTION
};
inline constexpr std::size_t function_count = std::size(script_functions);

enum class Kind : std::uint8_t {
    nil,
    boolean,
    edge_integer,    // 32- and 64-bit edges, 2^53
    raw_integer,     // any 64-bit integer, as a Lua number
    edge_float,      // NaN, infinities, -0.0, halves, 2^53, 2^63, ...
    raw_float,       // any bit pattern
    short_string,    // up to 63 bytes as given: NULs, high bytes
    long_string,     // up to 1 MB and a bit, a repeated pattern
    numeric_string,  // strings Lua may read as numbers, and near misses
    table,
    function,
    coroutine,
    userdata,
    light_userdata,
    count,
};

struct Argument {
    Kind kind;
    std::uint8_t variant;  // which table, function, ... of the kind
    double number;         // numbers
    std::uint64_t bits;    // the pointer of a light userdata
    std::string text;      // strings; the pattern of a long string
    std::size_t length;    // a long string's length: its pattern repeated
};

struct Call {
    std::size_t function;  // index into script_functions
    std::vector<Argument> arguments;
};

// At most 64 calls and 1 MB (and a byte) of long strings per input, so one input stays
// quick whatever the bytes say.
std::vector<Call> decode_calls(const std::uint8_t* data, std::size_t size);

// Pushes the argument; `module` is the stack index of the module table,
// which some tables and functions are taken from.
void push_argument(lua_State* L, const Argument& argument, int module);

// Whether Lua's argument checks accept `count` arguments from stack index
// `first` on for a function that reads `takes`.
bool arguments_accepted(lua_State* L, Takes takes, int first, int count);

// Makes the call with lua_pcall, the module table standing at stack index 1,
// and returns what went wrong as Lua sees it, or "": an error although Lua's
// checks accept the arguments, none although they refuse them, an error that
// names the wrong argument, or results. `before` runs with the arguments on
// the stack from index `first` on, just before the call. `succeeded` tells
// whether the call returned normally.
using BeforeCall = std::function<void(lua_State* L, int first, bool accepted)>;
std::string make_call(lua_State* L, const Call& call, const BeforeCall& before, bool& succeeded);

// "keyDown(string[1048576] 'aaaa...', nan)", for failure reports.
std::string describe(const Call& call);

// A reproducible input of 1 to 256 bytes for a bounded random run.
std::vector<std::uint8_t> random_input(std::uint64_t& state);

}  // namespace glimwerk::fuzz
