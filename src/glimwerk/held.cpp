// What an interpreter holds down: every record that went out is noted, so
// that releaseAll() and the interpreter's end release exactly the keys and
// buttons this module pressed there and has not released.
#include <algorithm>
#include <iterator>

#include "glimwerk/batch.h"
#include "glimwerk/handlers.h"
#include "keys/extended_keys.h"

namespace glimwerk::script {
namespace {

// The registry slot of the Held userdata: the address is the key.
constexpr char held_slot = 0;
constexpr const char* held_type = "glimwerk.held";

// These three tables share the button number as index. x1 and x2 have the same flags, so only
// button_data tells them apart.
constexpr DWORD button_down[button_count] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN,
                                             MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_XDOWN, MOUSEEVENTF_XDOWN};
constexpr DWORD button_up[button_count] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP,
                                           MOUSEEVENTF_XUP, MOUSEEVENTF_XUP};
constexpr DWORD button_data[button_count] = {0, 0, 0, XBUTTON1, XBUTTON2};

bool extended(WORD code)
{
    return std::find(std::begin(extended_keys), std::end(extended_keys), code) != std::end(extended_keys);
}

template <std::size_t N> bool holds(const std::uint8_t (&list)[N], int count, int item)
{
    return std::find(list, list + count, item) != list + count;
}

// A key pressed again while held keeps its first place and is listed once, so one release clears
// it. The count check keeps writes inside the array.
template <std::size_t N> void note_down(std::uint8_t (&list)[N], int& count, int item)
{
    if (!holds(list, count, item) && count < static_cast<int>(N))
        list[count++] = static_cast<std::uint8_t>(item);
}

// Closes the gap and keeps the rest in press order; an item that was not listed changes nothing.
template <std::size_t N> void note_up(std::uint8_t (&list)[N], int& count, int item)
{
    std::uint8_t* end = std::remove(list, list + count, item);
    count = static_cast<int>(end - list);
}

// The button a mouse record presses or releases, or -1.
int button_of(const MOUSEINPUT& m, bool& up)
{
    for (int b = 0; b < button_count; ++b) {
        // For x1 and x2 the flag alone is ambiguous: XDOWN with XBUTTON2 fails at b = 3 and
        // matches at b = 4. Moves and wheel records carry none of these flags and end at -1.
        const bool data_matches = button_data[b] == 0 || m.mouseData == button_data[b];
        if (data_matches && (m.dwFlags & (button_down[b] | button_up[b])) != 0) {
            up = (m.dwFlags & button_up[b]) != 0;
            return b;
        }
    }
    return -1;
}

// Replays the records in order, so a press and its release in one batch cancel out. Unicode
// records are skipped because they carry a character, not a virtual key that could be held.
void note(Held& h, const INPUT* records, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        const INPUT& r = records[i];
        if (r.type == INPUT_KEYBOARD && (r.ki.dwFlags & KEYEVENTF_UNICODE) == 0) {
            if (r.ki.dwFlags & KEYEVENTF_KEYUP)
                note_up(h.keys, h.key_count, r.ki.wVk);
            else
                note_down(h.keys, h.key_count, r.ki.wVk);
        } else if (r.type == INPUT_MOUSE) {
            bool up = false;
            const int b = button_of(r.mi, up);
            if (b >= 0 && up)
                note_up(h.buttons, h.held_buttons, b);
            else if (b >= 0)
                note_down(h.buttons, h.held_buttons, b);
        }
    }
}

// The one route to SendInput here. Only the accepted leading records are noted, so the lists
// follow what went out, not what was asked for.
UINT deliver(Held& h, Batch& batch)
{
    if (batch.count == 0)
        return 0;
    const UINT sent = std::min(SendInput(batch.count, batch.records, sizeof(INPUT)), batch.count);
    note(h, batch.records, sent);
    return sent;
}

// Buttons first, then keys, each the last pressed first: a Control+drag
// lets go of the button before Control.
void release_everything(Held& h)
{
    // The lists hold no duplicates, so at most 5 buttons and 256 keys are released: 261 records,
    // within the batch's 512.
    Batch batch;
    for (int i = h.held_buttons - 1; i >= 0; --i)
        add_button(batch, h.buttons[i], true);
    for (int i = h.key_count - 1; i >= 0; --i)
        add_key(batch, h.keys[i], true);
    // Noting these releases is what empties the lists; a release the system did not take stays
    // listed for a later call.
    deliver(h, batch);
}

int release_at_close(lua_State* L)
{
    if (auto* h = static_cast<Held*>(lua_touserdata(L, 1)))
        release_everything(*h);
    return 0;
}

// Must leave the Lua stack as it found it, since held() may run in the middle of a handler.
Held& create_held(lua_State* L)
{
    auto* h = static_cast<Held*>(lua_newuserdata(L, sizeof(Held)));
    // lua_newuserdata does not clear its memory. Zero counts are enough, as entries beyond them
    // are not read.
    h->key_count = 0;
    h->held_buttons = 0;
    luaL_newmetatable(L, held_type);
    lua_pushcfunction(L, release_at_close);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&held_slot));
    // lua_rawset wants the key below the value, so the slot address is moved under the userdata;
    // the call then pops both.
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return *h;
}

}  // namespace

// The reference outlives the pop because the registry keeps the userdata alive, and full userdata
// does not move.
Held& held(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&held_slot));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* h = static_cast<Held*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return h != nullptr ? *h : create_held(L);
}

void open_held(lua_State* L) { held(L); }

void add_key(Batch& batch, WORD code, bool up)
{
    INPUT& r = batch.add(INPUT_KEYBOARD);
    r.ki.wVk = code;
    r.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    r.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended(code) ? KEYEVENTF_EXTENDEDKEY : 0);
}

void add_button(Batch& batch, int button, bool up)
{
    INPUT& r = batch.add(INPUT_MOUSE);
    r.mi.dwFlags = up ? button_up[button] : button_down[button];
    r.mi.mouseData = button_data[button];
}

// An empty batch counts as fully sent, 0 of 0.
bool send(lua_State* L, Batch& batch) { return deliver(held(L), batch) == batch.count; }

bool send_and_undo(lua_State* L, Batch& batch)
{
    Held& h = held(L);
    // A copy, because deliver() changes h in place; the comparison below needs the state before
    // the call.
    const Held before = h;
    const UINT sent = deliver(h, batch);
    if (sent == batch.count)
        return true;
    // Releases only what this call added. If Control was already held and a Control+C hotkey stops
    // after its two presses, C is released and Control stays down.
    Batch undo;
    for (int i = h.held_buttons - 1; i >= 0; --i)
        if (!holds(before.buttons, before.held_buttons, h.buttons[i]))
            add_button(undo, h.buttons[i], true);
    for (int i = h.key_count - 1; i >= 0; --i)
        if (!holds(before.keys, before.key_count, h.keys[i]))
            add_key(undo, h.keys[i], true);
    deliver(h, undo);
    return false;
}

int releaseAll(lua_State* L)
{
    release_everything(held(L));
    return 0;
}

}  // namespace glimwerk::script
