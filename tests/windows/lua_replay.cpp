// Replays Lua-surface fuzz inputs through the real Windows build: a fresh
// lua51.dll state per input, _Glimwerk.dll found by require on
// package.cpath, the calls decoded exactly as the Linux fuzz target decodes
// them (tests/fuzz/lua_calls.h), each made with lua_pcall. The events really
// go to SendInput. Every call must return, raise an error exactly when Lua's
// checks refuse its arguments, and return no values.
//
//   lua_replay [--random COUNT SEED] [FILE-OR-FOLDER...]
//
// Last lines: "  replayed N inputs ..., M calls" and "N passed, M failed".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/lua_calls.h"

extern "C" {
#include <lualib.h>
}

namespace {

using glimwerk::fuzz::Call;

struct Tally {
    std::size_t inputs = 0, calls = 0, faults = 0;
};

void report(Tally& tally, const std::string& where, const std::string& what)
{
    if (++tally.faults <= 20)
        std::printf("FAIL %s: %s\n", where.c_str(), what.c_str());
}

// A new interpreter with the module table at stack index 1, or null.
lua_State* open_interpreter(Tally& tally)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "_Glimwerk");
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1)) {
        report(tally, "require \"_Glimwerk\"", lua_isstring(L, -1) ? lua_tostring(L, -1) : "no table");
        lua_close(L);
        return nullptr;
    }
    return L;
}

void replay(Tally& tally, const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    lua_State* L = open_interpreter(tally);
    if (L == nullptr)
        return;
    ++tally.inputs;
    const auto nothing = [](lua_State*, int, bool) {};
    for (const Call& call : glimwerk::fuzz::decode_calls(bytes.data(), bytes.size())) {
        bool succeeded = false;
        const std::string fault = glimwerk::fuzz::make_call(L, call, nothing, succeeded);
        ++tally.calls;
        if (!fault.empty())
            report(tally, name + ": " + glimwerk::fuzz::describe(call), fault);
    }
    lua_close(L);
}

// Leaves nothing held down on the desktop for whatever runs next.
void release_everything(Tally& tally)
{
    lua_State* L = open_interpreter(tally);
    if (L == nullptr)
        return;
    for (const char* name : {"altUp", "ctrlUp", "leftUp", "middleUp", "rightUp"}) {
        lua_getfield(L, 1, name);
        lua_pcall(L, 0, 0, 0);
    }
    for (char c = ' '; c <= '~'; ++c) {
        lua_getfield(L, 1, "keyUp");
        lua_pushlstring(L, &c, 1);
        lua_pcall(L, 1, 0, 0);
    }
    lua_close(L);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    Tally tally;
    std::size_t random_count = 0, from_files = 0;
    std::uint64_t seed = 1;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random" && i + 2 < argc) {
            random_count = std::strtoull(argv[++i], nullptr, 10);
            seed = std::strtoull(argv[++i], nullptr, 10) | 1;  // xorshift needs a bit set
        } else {
            paths.emplace_back(arg);
        }
    }

    for (const auto& path : paths) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            replay(tally, read_file(file), file.filename().string());
            ++from_files;
        }
    }
    for (std::size_t i = 0; i < random_count; ++i)
        replay(tally, glimwerk::fuzz::random_input(seed), "random input " + std::to_string(i));
    release_everything(tally);

    std::printf("  replayed %zu inputs (%zu from files, %zu random), %zu calls\n", tally.inputs, from_files,
                random_count, tally.calls);
    const bool ok = tally.faults == 0 && tally.inputs == from_files + random_count;
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
