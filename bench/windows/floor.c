/* benchfloor: the floor of the Windows benchmark as a Lua module, so that
 * lua.exe can time it and the DLL side by side in one process. floor_keys(n)
 * and floor_moves(n) are hand-written C loops of single-record SendInput
 * calls (the key "A" pressed and released; absolute moves between a quarter
 * and a half of the screen); floor_text(s) types UTF-8 text the same way,
 * each UTF-16 unit a KEYEVENTF_UNICODE press and release, line ends and tabs
 * their keys, as type() does; now() is the performance counter in ns. */
#include <windows.h>

#include <lauxlib.h>
#include <lua.h>

static int now(lua_State* L)
{
    static LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    lua_pushnumber(L, (lua_Number)count.QuadPart * 1e9 / (lua_Number)frequency.QuadPart);
    return 1;
}

static INPUT key_record(lua_Integer i)
{
    INPUT record = {0};
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = 'A';
    record.ki.dwFlags = (i & 1) ? KEYEVENTF_KEYUP : 0;
    return record;
}

static INPUT move_record(lua_Integer i)
{
    INPUT record = {0};
    record.type = INPUT_MOUSE;
    record.mi.dx = record.mi.dy = (i & 1) ? 32768 : 16384;
    record.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return record;
}

/* The loop itself: argument 1 records, each sent alone as it is made. */
static int send_each(lua_State* L, INPUT (*make)(lua_Integer))
{
    lua_Integer n = luaL_checkinteger(L, 1);
    for (lua_Integer i = 0; i < n; i++) {
        INPUT record = make(i);
        SendInput(1, &record, sizeof record);
    }
    return 0;
}

static void send_key(WORD vk, WORD unit, DWORD up)
{
    INPUT record = {0};
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = vk;
    record.ki.wScan = unit;
    record.ki.dwFlags = (vk == 0 ? KEYEVENTF_UNICODE : 0) | up;
    SendInput(1, &record, sizeof record);
}

static void tap(WORD vk, WORD unit)
{
    send_key(vk, unit, 0);
    send_key(vk, unit, KEYEVENTF_KEYUP);
}

/* The text is valid UTF-8: the benchmark wrote it. */
static int floor_text(lua_State* L)
{
    size_t size;
    const unsigned char* s = (const unsigned char*)luaL_checklstring(L, 1, &size);
    for (size_t i = 0; i < size;) {
        unsigned lead = s[i];
        int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        unsigned long c = length == 1 ? lead : lead & (0x7fu >> length);
        for (int k = 1; k < length; k++)
            c = (c << 6) | (s[i + k] & 0x3fu);
        i += (size_t)length;
        if (c == '\r' && i < size && s[i] == '\n')
            i++;
        if (c == '\r' || c == '\n') {
            tap(VK_RETURN, 0);
        } else if (c == '\t') {
            tap(VK_TAB, 0);
        } else if (c < 0x10000) {
            tap(0, (WORD)c);
        } else {
            tap(0, (WORD)(0xd800 + ((c - 0x10000) >> 10)));
            tap(0, (WORD)(0xdc00 + ((c - 0x10000) & 0x3ff)));
        }
    }
    return 0;
}

static int floor_keys(lua_State* L) { return send_each(L, key_record); }

static int floor_moves(lua_State* L) { return send_each(L, move_record); }

static const luaL_Reg functions[] = {{"now", now},
                                     {"floor_keys", floor_keys},
                                     {"floor_moves", floor_moves},
                                     {"floor_text", floor_text},
                                     {NULL, NULL}};

__declspec(dllexport) int luaopen_benchfloor(lua_State* L)
{
    luaL_register(L, "benchfloor", functions);
    return 1;
}
