// Keys by name: keyDown, keyUp, key and hotkey. A name is a Windows VK_ name
// without its prefix, one of a few short aliases, or one letter or digit, in
// any case; mouse buttons and the text carrier VK_PACKET are not keys here.
#include <iterator>
#include <string_view>

#include "glimwerk/batch.h"
#include "glimwerk/handlers.h"
#include "keys/key_aliases.h"
#include "keys/key_names.h"
#include "keys/more_key_names.h"

namespace glimwerk::script {
namespace {

constexpr int no_key = -1;
constexpr WORD packet_key = 231;
// More names than anyone holds at once, and twice that many records fit a batch.
constexpr int most_hotkey_keys = 32;

// ASCII only: the host's locale must not change which key a name means.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

constexpr bool same_name(std::string_view given, std::string_view name)
{
    if (given.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper(given[i]) != name[i])
            return false;
    return true;
}

template <std::size_t N> constexpr int find(const KeyName (&table)[N], std::string_view name)
{
    for (const KeyName& k : table)
        if (same_name(name, k.name))
            return k.code;
    return no_key;
}

constexpr int code_of(std::string_view name)
{
    if (name.size() == 1) {
        const char c = upper(name[0]);
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : no_key;
    }
    for (int code : {find(key_names, name), find(more_key_names, name), find(key_aliases, name)})
        if (code != no_key)
            return code;
    return no_key;
}

static_assert(code_of("f5") == 116 && code_of("Enter") == 13 && code_of("oem_plus") == 187 &&
              code_of("z") == 'Z' && code_of("7") == '7' && code_of("+") == no_key && code_of("") == no_key);

constexpr bool is_mouse_button(int code) { return code == 1 || code == 2 || (code >= 4 && code <= 6); }

WORD check_key(lua_State* L, int arg)
{
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, arg, &size);
    const int code = code_of({text, size});
    if (code == no_key)
        luaL_argerror(L, arg, lua_pushfstring(L, "unknown key name '%s'", text));
    if (is_mouse_button(code))
        luaL_argerror(L, arg, lua_pushfstring(L, "'%s' is a mouse button, not a key", text));
    if (code == packet_key)
        luaL_argerror(L, arg, "'PACKET' carries text, it is not a key (use type)");
    return static_cast<WORD>(code);
}

int press(lua_State* L, bool up)
{
    Batch batch;
    add_key(batch, check_key(L, 1), up);
    send(L, batch);
    return 0;
}

}  // namespace

int keyDown(lua_State* L) { return press(L, false); }
int keyUp(lua_State* L) { return press(L, true); }

int key(lua_State* L)
{
    const WORD code = check_key(L, 1);
    Batch batch;
    add_key(batch, code, false);
    add_key(batch, code, true);
    send_and_undo(L, batch);
    return 0;
}

int hotkey(lua_State* L)
{
    const int count = lua_gettop(L) < 1 ? 1 : lua_gettop(L);
    if (count > most_hotkey_keys)
        return luaL_argerror(L, most_hotkey_keys + 1,
                             lua_pushfstring(L, "at most %d keys", most_hotkey_keys));
    WORD codes[most_hotkey_keys] = {};
    for (int i = 0; i < count; ++i)
        codes[i] = check_key(L, i + 1);
    Batch batch;
    for (int i = 0; i < count; ++i)
        add_key(batch, codes[i], false);
    for (int i = count - 1; i >= 0; --i)
        add_key(batch, codes[i], true);
    send_and_undo(L, batch);
    return 0;
}

}  // namespace glimwerk::script
