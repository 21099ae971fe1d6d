/* benchclock: the monotonic clock for Lua senders of the latency benchmark
 * (Lua 5.1 has none finer than a second). now() is in ns since boot, exact
 * in a Lua number; sleep_until(ns) sleeps until that time. */
#include <lauxlib.h>
#include <lua.h>
#include <time.h>

static int now(lua_State* L)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    lua_pushnumber(L, (lua_Number)t.tv_sec * 1e9 + (lua_Number)t.tv_nsec);
    return 1;
}

static int sleep_until(lua_State* L)
{
    lua_Number ns = luaL_checknumber(L, 1);
    struct timespec t = {(time_t)(ns / 1e9), 0};
    t.tv_nsec = (long)(ns - (lua_Number)t.tv_sec * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
    }
    return 0;
}

static const luaL_Reg functions[] = {{"now", now}, {"sleep_until", sleep_until}, {NULL, NULL}};

__attribute__((visibility("default"))) int luaopen_benchclock(lua_State* L)
{
    luaL_register(L, "benchclock", functions);
    return 1;
}
