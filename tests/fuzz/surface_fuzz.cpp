// The 20 script functions called from a real Lua 5.1 state with arguments
// of every type (tests/fuzz/lua_calls.h), each call held against what the
// recorder backend received: at most one record; one exactly when the call
// succeeds and injects; its fields as the function's row of
// tests/tables/functions.inc says; an error exactly when Lua's own checks
// refuse the arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <iterator>
#include <vector>

#include "platform/recorder/recorder.h"
#include "tests/fuzz/lua_calls.h"
#include "tests/fuzz/seeds.h"

extern "C" {
#include <lualib.h>
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name Lua looks for
extern "C" int luaopen__Glimwerk(lua_State* L);

namespace {

using glimwerk::fuzz::Call;
using glimwerk::fuzz::script_functions;
using glimwerk::fuzz::Takes;

// What each function's record holds; key 0 means the key of the text's
// first byte. From the tests' one table of the functions, which the decoder
// takes its functions from too.
struct Injects {
    DWORD type;
    WORD key;
    DWORD flags;
};

constexpr Injects injects[] = {
#define FUNCTION(name, takes, example, type, key, flags) {INPUT_##type, key, flags},
#include "tests/tables/functions.inc"
#undef FUNCTION
};
static_assert(std::size(injects) == glimwerk::fuzz::function_count);

[[noreturn]] void fail(const Call& call, const std::string& what)
{
    std::fprintf(stderr, "surface: %s: %s\n", glimwerk::fuzz::describe(call).c_str(), what.c_str());
    std::abort();
}

// Lua's integer, saturated to 32 bits; a number Lua could not convert (it
// gives the smallest integer) saturated by its own sign, NaN as 0.
LONG saturated(lua_State* L, int index)
{
    using Limits = std::numeric_limits<LONG>;
    const lua_Integer v = lua_tointeger(L, index);
    if (v == std::numeric_limits<lua_Integer>::min()) {
        const lua_Number n = lua_tonumber(L, index);
        return n != n ? 0 : n > 0 ? Limits::max() : Limits::min();
    }
    return static_cast<LONG>(std::min<lua_Integer>(std::max<lua_Integer>(v, Limits::min()), Limits::max()));
}

// The record an accepted call must hand over, or none; the arguments stand
// on the stack from `first` on.
std::optional<INPUT> expected_record(lua_State* L, const Injects& row, Takes takes, int first)
{
    INPUT r;
    std::memset(&r, 0, sizeof r);
    r.type = row.type;
    if (row.type == INPUT_MOUSE) {
        r.mi.dwFlags = row.flags;
        if (takes == Takes::coordinates) {
            r.mi.dx = saturated(L, first);
            r.mi.dy = saturated(L, first + 1);
        }
        return r;
    }
    r.ki.dwFlags = row.flags;
    r.ki.wVk = row.key;
    if (takes == Takes::text) {
        lua_pushvalue(L, first);  // turning a number into text changes the value it is asked of
        auto c = static_cast<unsigned char>(*lua_tostring(L, -1));
        lua_pop(L, 1);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c < 32 || c > 126)
            return std::nullopt;
        r.ki.wVk = c;
    }
    return r;
}

std::string fields(const INPUT& r)
{
    char text[96];
    if (r.type == INPUT_MOUSE)
        std::snprintf(text, sizeof text, "mouse dx %d dy %d flags %#x", r.mi.dx, r.mi.dy, r.mi.dwFlags);
    else
        std::snprintf(text, sizeof text, "type %u key %u flags %#x", r.type, r.ki.wVk, r.ki.dwFlags);
    return text;
}

void run_call(lua_State* L, const Call& call)
{
    const Injects& row = injects[call.function];
    const Takes takes = script_functions[call.function].takes;
    std::optional<INPUT> want;
    bool succeeded = false;
    const std::string fault = glimwerk::fuzz::make_call(
        L, call,
        [&](lua_State* L, int first, bool accepted) {
            if (accepted)
                want = expected_record(L, row, takes, first);
            glimwerk::recorder::clear();
        },
        succeeded);
    if (!fault.empty())
        fail(call, fault);

    const std::vector<glimwerk::recorder::Call> sent = glimwerk::recorder::calls();
    if (!succeeded && !sent.empty())
        fail(call, "injected although it raised an error");
    if (!succeeded)
        return;
    if (sent.size() > 1)
        fail(call, std::to_string(sent.size()) + " SendInput calls");
    if (sent.size() != (want ? 1u : 0u))
        fail(call,
             want ? "injected nothing, want " + fields(*want) : "injected " + fields(sent[0].records[0]));
    if (sent.empty())
        return;
    const glimwerk::recorder::Call& one = sent[0];
    if (one.count != 1 || one.record_size != static_cast<int>(sizeof(INPUT)) || one.records.size() != 1)
        fail(call, "SendInput given " + std::to_string(one.count) + " records of " +
                       std::to_string(one.record_size) + " bytes");
    // Byte for byte, padding included: SendInput gets the bytes.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(&one.records[0], &*want, sizeof(INPUT)) != 0)
        fail(call, "record " + fields(one.records[0]) + " (or a field not shown), want " + fields(*want));
}

// Lua's allocator, except that blocks of about a megabyte (long strings)
// are kept for the next input: fresh pages for each would cost more than
// all the calls together. Every kept block has room for the longest string.
constexpr std::size_t kept_size = (std::size_t{1} << 20) + 64;
void* kept_blocks[8];  // plain storage: nothing frees it before the leak check at exit
std::size_t kept_count = 0;

bool kept_kind(std::size_t size) { return size > (std::size_t{1} << 16) && size <= kept_size; }

void* allocate(void*, void* block, std::size_t old_size, std::size_t new_size)
{
    const bool was_kept = block != nullptr && kept_kind(old_size);
    const bool keep = kept_kind(new_size);
    if (!was_kept && !keep) {
        if (new_size == 0) {
            std::free(block);
            return nullptr;
        }
        return std::realloc(block, new_size);
    }
    if (was_kept && keep)
        return block;
    void* fresh = nullptr;
    if (keep && kept_count > 0) {
        fresh = kept_blocks[--kept_count];
    } else if (new_size > 0) {
        fresh = std::malloc(keep ? kept_size : new_size);
    }
    if (new_size > 0 && fresh == nullptr)
        return nullptr;  // Lua keeps the old block
    if (block != nullptr && fresh != nullptr)
        std::memcpy(fresh, block, std::min(old_size, new_size));
    if (was_kept && kept_count < std::size(kept_blocks))
        kept_blocks[kept_count++] = block;
    else
        std::free(block);
    return fresh;
}

// A fresh interpreter per input, with the module found by require as a
// host finds it; its table stays at stack index 1.
lua_State* open_interpreter()
{
    lua_State* L = lua_newstate(allocate, nullptr);
    for (lua_CFunction open : {luaopen_base, luaopen_package}) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen__Glimwerk);
    lua_setfield(L, -2, "_Glimwerk");
    lua_settop(L, 0);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "_Glimwerk");
    lua_call(L, 1, 1);
    return L;
}

}  // namespace

std::vector<std::string> glimwerk::fuzz::seed_inputs()
{
    std::vector<std::string> seeds;
    auto seed = [&](const std::vector<std::uint8_t>& bytes) {
        seeds.emplace_back(bytes.begin(), bytes.end());
    };
    constexpr auto kinds = static_cast<std::uint8_t>(glimwerk::fuzz::Kind::count);
    for (std::uint8_t f = 0; f < glimwerk::fuzz::function_count; ++f) {
        seed({f, 0});
        for (std::uint8_t k = 0; k < kinds; ++k)
            seed({f, 2, k, 0, k, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    std::uint64_t state = 0x676c696d7765726b;
    for (int i = 0; i < 64; ++i)
        seed(glimwerk::fuzz::random_input(state));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Call> calls = glimwerk::fuzz::decode_calls(data, size);
    lua_State* L = open_interpreter();
    for (const Call& call : calls)
        run_call(L, call);
    lua_close(L);
    return 0;
}
