// The call decoder: bytes -> calls -> values on a Lua stack. Each call is a
// function byte, an argument-count byte (0..5) and that many arguments, each
// a kind byte, a variant byte and the kind's own payload. Bytes past the
// end read as zero, so every input decodes.
#include "tests/fuzz/lua_calls.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <string_view>

namespace glimwerk::fuzz {
namespace {

using namespace std::literals;
using Int64 = std::numeric_limits<std::int64_t>;
using Double = std::numeric_limits<double>;

// Decoding comes first and touches no Lua state: decode_calls walks one Bytes cursor over the
// input and hands the same string budget to every decode_argument, which leaves plain values in
// each Call. Those values can then be pushed, and printed by describe when a call fails. make_call
// sets out the stack with the module table at 1, the function at 2 and the arguments from 3,
// predicts through arguments_accepted whether Lua will refuse them, runs the caller's hook, makes
// the protected call and compares the outcome with the prediction. Long strings are built in one
// static buffer that all calls share.
constexpr std::size_t max_calls = 64;
// Equals the largest entry of long_sizes, so the first long string of an input can have any listed
// size. One string of that size spends the whole budget, and later long strings come out empty.
constexpr std::size_t max_string_bytes = (std::size_t{1} << 20) + 1;

// clang-format off
constexpr std::int64_t integer_edges[] = {
    Int64::min(), Int64::min() + 1, -(std::int64_t{1} << 53) - 1, -(std::int64_t{1} << 53),
    -(std::int64_t{1} << 32), -2147483649, -2147483648, -2147483647, -65536, -1, 0, 1, 65535, 65536,
    2147483646, 2147483647, 2147483648, 4294967295, std::int64_t{1} << 32, std::int64_t{1} << 53,
    (std::int64_t{1} << 53) + 1, Int64::max() - 1, Int64::max(),
};

// Double::min() is the smallest positive normal number, not the most negative one, which is why
// -Double::max() is listed as well.
constexpr double float_edges[] = {
    Double::quiet_NaN(), -Double::quiet_NaN(), Double::infinity(), -Double::infinity(), -0.0, 0.0,
    0.5, -0.5, 0.49999999999999994, 1.5, -1.5, 1.9, -1.9, 2.5, 65535.5, 65536.0, 2147483647.5,
    2147483648.0, -2147483648.5, -2147483649.0, 9007199254740992.0, 9007199254740994.0,
    -9007199254740992.0, 9223372036854775808.0, -9223372036854775808.0, 18446744073709551616.0,
    1e300, -1e300, Double::max(), -Double::max(), Double::min(), Double::denorm_min(),
    -Double::denorm_min(),
};

// Strings Lua reads as numbers (its reader is strtod, then strtoul for
// hex), and some it does not.
constexpr std::string_view numeric_strings[] = {
    "0"sv, "-0"sv, "1"sv, "7"sv, " 12 "sv, "\t-5\n"sv, "0x10"sv, "0X7fffffff"sv, "0xffffffff"sv,
    "0x100000000"sv, "0x1p4"sv, "1e3"sv, "1.5"sv, "-1.9"sv, ".5"sv, "5."sv, "2147483647"sv,
    "2147483648"sv, "-2147483649"sv, "9007199254740993"sv, "9223372036854775808"sv, "1e309"sv,
    "-1e309"sv, "inf"sv, "-inf"sv, "nan"sv, "1e-320"sv,
    ""sv, " "sv, "1 2"sv, "0x"sv, "--1"sv, "1e"sv, "12abc"sv, "1\0"sv, "\0001"sv,
};
// clang-format on

constexpr std::size_t long_sizes[] = {
    255, 256, 4095, 4096, 65535, 65536, (1u << 20) - 1, 1u << 20, (1u << 20) + 1,
};

// Any index is valid because it wraps: with the 9 entries of long_sizes, variant 255 gives 255 % 9
// = 3, which is 4096.
template <typename T, std::size_t N> const T& pick(const T (&table)[N], std::size_t index)
{
    return table[index % N];
}

// A cursor that borrows the input, so the buffer must outlive it. Reads never move `at` beyond
// `size`.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool empty() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::uint64_t next64()
    {
        // The first byte read ends up highest: 0 0 0 0 0 0 1 2 gives 258. When the input runs out
        // midway the missing low bytes are zero, so a lone final byte 1 gives 2^56.
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | next();
        return v;
    }
    std::string take(std::size_t n)
    {
        // Unlike next(), this does not pad: with 3 bytes left, take(10) returns those 3, and at
        // the end of the input it returns an empty string.
        n = std::min(n, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

std::string numeric_text(Bytes& in, std::uint8_t variant)
{
    if (variant < std::size(numeric_strings))
        return std::string(numeric_strings[variant]);
    // Variants beyond the table spell out a generated number. All eight bytes are consumed but
    // only the last four count, read as a signed 32-bit value; an odd variant wraps the digits in
    // white space.
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.next64()));
    const std::string digits = std::to_string(value);
    return variant % 2 ? " " + digits + "\n" : digits;
}

// Repeats the pattern into a buffer reused from call to call: a fresh
// megabyte per argument would cost more than everything else together.
const std::string& repeated(const std::string& pattern, std::size_t n)
{
    static std::string buffer;
    // Cuts the pattern when it is longer than n, as happens once the budget is nearly spent: after
    // a string of 2^20 bytes, one byte remains for a pattern of up to 4.
    buffer.assign(pattern, 0, n);
    // Doubles the filled part each round, so a megabyte takes about twenty appends. Copying from
    // the front keeps the pattern in step: "ab" to 7 bytes goes "ab", "abab", "abababa".
    while (!buffer.empty() && buffer.size() < n)
        buffer.append(buffer, 0, std::min(buffer.size(), n - buffer.size()));
    // Only matters for an empty pattern, which comes from exhausted input: the string is then n
    // NULs. The returned reference holds its contents until the next call.
    buffer.resize(n, '\0');
    return buffer;
}

Argument decode_argument(Bytes& in, std::size_t& string_budget)
{
    // Braced initialisers are evaluated left to right, so the kind byte is read before the variant
    // byte.
    Argument a{
        static_cast<Kind>(in.next() % static_cast<std::uint8_t>(Kind::count)), in.next(), 0.0, 0, {}, 0};
    switch (a.kind) {
    // Numbers travel as doubles, so edges beyond 2^53 may round: 2^53 + 1 becomes 2^53, and
    // Int64::max() becomes 2^63.
    case Kind::edge_integer: a.number = static_cast<double>(pick(integer_edges, a.variant)); break;
    case Kind::raw_integer: a.number = static_cast<double>(static_cast<std::int64_t>(in.next64())); break;
    case Kind::edge_float: a.number = pick(float_edges, a.variant); break;
    case Kind::raw_float: a.number = std::bit_cast<double>(in.next64()); break;
    case Kind::short_string: a.text = in.take(a.variant % 64); break;
    case Kind::long_string: {
        // Capping by what is left keeps the subtraction below from wrapping around.
        a.length = std::min(pick(long_sizes, a.variant), string_budget);
        a.text = in.take(1 + in.next() % 4);
        string_budget -= a.length;
        break;
    }
    case Kind::numeric_string: a.text = numeric_text(in, a.variant); break;
    case Kind::light_userdata: a.bits = in.next64(); break;
    default: break;
    }
    return a;
}

int no_results(lua_State*) { return 0; }
int text_of(lua_State* L)
{
    lua_pushliteral(L, "a");
    return 1;
}
int five(lua_State* L)
{
    lua_pushinteger(L, 5);
    return 1;
}

// A metatable that makes the value look like a string or a number to
// anything that asks through metamethods; Lua's checks do not ask.
void set_lying_metatable(lua_State* L)
{
    // Expects the value on top of the stack and leaves it there: each lua_setfield pops its
    // function, and lua_setmetatable pops the table.
    lua_createtable(L, 0, 4);
    lua_pushcfunction(L, text_of);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, five);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, five);
    lua_setfield(L, -2, "__call");
    lua_pushcfunction(L, five);
    lua_setfield(L, -2, "__len");
    lua_setmetatable(L, -2);
}

void push_table(lua_State* L, std::uint8_t variant, int module)
{
    switch (variant % 4) {
    case 0: lua_newtable(L); break;
    case 1:
        lua_createtable(L, 3, 0);
        lua_pushliteral(L, "a");
        lua_rawseti(L, -2, 1);
        lua_pushinteger(L, 2);
        lua_rawseti(L, -2, 2);
        break;
    case 2:
        lua_newtable(L);
        set_lying_metatable(L);
        break;
    // Passes the module's own table as an argument. `module` must be an absolute index, since each
    // pushed argument shifts relative ones.
    default: lua_pushvalue(L, module); break;
    }
}

void push_function(lua_State* L, std::uint8_t variant, int module)
{
    switch (variant % 3) {
    case 0: lua_pushcfunction(L, no_results); break;
    case 1:
        if (luaL_loadstring(L, "return 1") != 0)
            lua_pushnil(L);  // no memory for the chunk: still one value
        break;
    // The rest of the variant selects the function: 5 % 3 = 2 leads here, and 5 / 3 = 1 picks the
    // second script function.
    default: lua_getfield(L, module, pick(script_functions, variant / 3).name); break;
    }
}

}  // namespace

std::vector<Call> decode_calls(const std::uint8_t* data, std::size_t size)
{
    Bytes in{data, size};
    std::size_t string_budget = max_string_bytes;
    std::vector<Call> calls;
    // A call uses at least one real byte, so the loop ends even without the call limit. A single
    // trailing byte still makes a call, with no arguments.
    while (!in.empty() && calls.size() < max_calls) {
        Call call{in.next() % function_count, {}};
        const int count = in.next() % 6;
        for (int i = 0; i < count; ++i)
            call.arguments.push_back(decode_argument(in, string_budget));
        calls.push_back(std::move(call));
    }
    return calls;
}

void push_argument(lua_State* L, const Argument& a, int module)
{
    switch (a.kind) {
    case Kind::nil: lua_pushnil(L); break;
    case Kind::boolean: lua_pushboolean(L, a.variant & 1); break;
    case Kind::edge_integer:
    case Kind::raw_integer:
    case Kind::edge_float:
    case Kind::raw_float: lua_pushnumber(L, static_cast<lua_Number>(a.number)); break;
    case Kind::short_string:
    case Kind::numeric_string: lua_pushlstring(L, a.text.data(), a.text.size()); break;
    case Kind::long_string: {
        const std::string& text = repeated(a.text, a.length);
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case Kind::table: push_table(L, a.variant, module); break;
    case Kind::function: push_function(L, a.variant, module); break;
    case Kind::coroutine: {
        lua_State* thread = lua_newthread(L);
        // The body goes onto the new thread's own stack, so `L` gains just the one value, the
        // thread.
        if (a.variant & 1)
            lua_pushcfunction(thread, no_results);  // a coroutine with a body, not yet started
        break;
    }
    case Kind::userdata: {
        // The low bit selects the metatable and the rest the size, 0 to 64 bytes: variant 131
        // gives 65 % 65 = 0 bytes, with the metatable.
        const std::size_t n = a.variant / 2 % 65;
        std::fill_n(static_cast<char*>(lua_newuserdata(L, n)), n, '\0');
        if (a.variant & 1)
            set_lying_metatable(L);
        break;
    }
    case Kind::light_userdata:
        // Never dereferenced: Lua only carries the pointer around.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): any bits, on purpose
        lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(a.bits)));
        break;
    case Kind::count: break;
    }
}

bool arguments_accepted(lua_State* L, Takes takes, int first, int count)
{
    switch (takes) {
    case Takes::text: return count >= 1 && lua_isstring(L, first);
    // lua_isnumber also accepts strings that convert to a number, and lua_isstring accepts
    // numbers, just as Lua's argument checks do.
    case Takes::coordinates: return count >= 2 && lua_isnumber(L, first) && lua_isnumber(L, first + 1);
    case Takes::nothing: break;
    }
    return true;
}

std::string make_call(lua_State* L, const Call& call, const BeforeCall& before, bool& succeeded)
{
    constexpr int module = 1, first = 3;
    const ScriptFunction& function = script_functions[call.function];
    const int count = static_cast<int>(call.arguments.size());
    // Drops the results or error value that the previous call left above the module table.
    lua_settop(L, module);
    lua_getfield(L, module, function.name);
    for (const Argument& argument : call.arguments)
        push_argument(L, argument, module);

    // Must be asked before the call, because lua_pcall removes the function and its arguments from
    // the stack.
    const bool accepted = arguments_accepted(L, function.takes, first, count);
    // Argument 1 is checked first, so it is named when both are wrong.
    const int refused = function.takes == Takes::coordinates && count >= 1 && lua_isnumber(L, first) ? 2 : 1;
    // The hook must leave the stack height as it found it: lua_pcall takes the top `count` values
    // as the arguments and the one below as the function.
    before(L, first, accepted);
    succeeded = lua_pcall(L, count, LUA_MULTRET, 0) == 0;

    if (!succeeded) {
        const char* message = lua_tostring(L, -1);
        const std::string text = message ? message : "(not a string)";
        if (accepted)
            return "raised an error for arguments Lua accepts: " + text;
        const std::string position = std::to_string(refused);
        // rfind with position 0 tests for a prefix. The space after the number keeps "#1" from
        // matching "#10". For coordinates given (5, {}), the message has to start with "bad
        // argument #2 ".
        if (text.rfind(std::string("bad argument #").append(position).append(" "), 0) != 0)
            return std::string("the error should name argument #").append(position).append(": ").append(text);
        return "";
    }
    if (!accepted)
        return "no error for arguments Lua refuses";
    // LUA_MULTRET keeps every result, so whatever stands above the module table was returned.
    if (lua_gettop(L) != module)
        return std::string("returned ") + std::to_string(lua_gettop(L) - module) + " values";
    return "";
}

std::string describe(const Call& call)
{
    // Indexed by Kind, so the names must stay in the enum's order, with one for each kind before
    // `count`.
    constexpr const char* kind_names[] = {
        "nil",    "boolean",        "integer", "integer",  "float",     "float",    "string",
        "string", "numeric string", "table",   "function", "coroutine", "userdata", "light userdata",
    };
    std::string out = std::string(script_functions[call.function].name) + "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        const Argument& a = call.arguments[i];
        char buffer[64];
        out += i ? ", " : "";
        out += kind_names[static_cast<int>(a.kind)];
        if (a.kind >= Kind::edge_integer && a.kind <= Kind::raw_float) {
            // 17 significant digits are enough to tell any two doubles apart, so the printed
            // number can be used to repeat the call.
            std::snprintf(buffer, sizeof buffer, " %.17g", a.number);
            out += buffer;
        } else if (a.kind == Kind::short_string || a.kind == Kind::numeric_string ||
                   a.kind == Kind::long_string) {
            const bool is_long = a.kind == Kind::long_string;
            out += '[';
            out += std::to_string(is_long ? a.length : a.text.size());
            out += is_long ? "] of \"" : "] \"";
            for (std::size_t j = 0; j < std::min<std::size_t>(a.text.size(), 16); ++j) {
                const auto c = static_cast<unsigned char>(a.text[j]);
                // Quotes and bytes outside printable ASCII appear as decimal escapes, as in Lua
                // source: NUL is \0 and a quote is \34.
                std::snprintf(buffer, sizeof buffer, c >= 32 && c < 127 && c != '"' ? "%c" : "\\%u", c);
                out += buffer;
            }
            out += a.text.size() > 16 ? "...\"" : is_long ? "\" repeated" : "\"";
        } else {
            out += " #" + std::to_string(a.variant);
        }
    }
    return out + ")";
}

std::vector<std::uint8_t> random_input(std::uint64_t& state)
{
    // xorshift64*: the same inputs from the same seed on every platform.
    auto next = [&state] {
        // The state must not start at zero, since shifts and xors would keep it there. It belongs
        // to the caller and advances, so successive calls give different inputs.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717u;
    };
    std::vector<std::uint8_t> bytes(1 + next() % 256);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(next() >> 56);
    return bytes;
}

}  // namespace glimwerk::fuzz
