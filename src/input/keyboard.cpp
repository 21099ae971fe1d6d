// Keys: the key of a character, and the fixed Alt and Control keys. One
// keyboard record per call, named by key code alone (no scan code, no
// Unicode, no extended flag).
//
// Caveats, kept on purpose: the key code is the character's own byte, so
// "." presses key code 46 and "~" presses 126; no Shift is ever added; only
// the first byte of the string counts.
#include "input/handlers.h"
#include "input/record.h"

namespace glimwerk {
namespace {

constexpr WORD alt_key = 18;      // the generic Alt key
constexpr WORD control_key = 17;  // the generic Control key

// ASCII only: the host's locale must not change which key a script presses.
constexpr unsigned char ascii_upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

constexpr bool printable(unsigned char c) { return c >= 32 && c <= 126; }

int key(WORD code, DWORD flags)
{
    INPUT record = blank_record(INPUT_KEYBOARD);
    record.ki.wVk = code;
    record.ki.dwFlags = flags;
    inject(record);
    return 0;
}

int character_key(lua_State* L, DWORD flags)
{
    const char* text = luaL_checklstring(L, 1, nullptr);
    // An empty string yields its terminating zero, which is not printable.
    const unsigned char code = ascii_upper(static_cast<unsigned char>(text[0]));
    return printable(code) ? key(code, flags) : 0;
}

}  // namespace

int keyDown(lua_State* L) { return character_key(L, 0); }
int keyUp(lua_State* L) { return character_key(L, KEYEVENTF_KEYUP); }

int altDown(lua_State*) { return key(alt_key, 0); }
int altUp(lua_State*) { return key(alt_key, KEYEVENTF_KEYUP); }
int ctrlDown(lua_State*) { return key(control_key, 0); }
int ctrlUp(lua_State*) { return key(control_key, KEYEVENTF_KEYUP); }

}  // namespace glimwerk
