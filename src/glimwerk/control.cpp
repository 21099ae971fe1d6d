// sleep() and ready(): the script's own pacing, and whether input can be
// sent at all right now (the only place a platform problem is reported).
#include <chrono>
#include <thread>

#include "glimwerk/handlers.h"
#include "glimwerk/pause.h"
#include "platform/input_status.h"

namespace glimwerk::script {

constexpr double longest_pause = 1e6;

double check_seconds(lua_State* L, int arg, bool optional)
{
    if (optional && lua_isnoneornil(L, arg))
        return 0;
    const double seconds = luaL_checknumber(L, arg);
    if (!(seconds >= 0 && seconds <= longest_pause))  // NaN too
        luaL_argerror(L, arg, "seconds must be between 0 and 1000000");
    return seconds;
}

void pause(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int sleep(lua_State* L)
{
    pause(check_seconds(L, 1, false));
    return 0;
}

int ready(lua_State* L)
{
    char why[256] = "";
    const bool ok = input_ready(why, sizeof why);
    lua_pushboolean(L, ok);
    if (ok)
        return 1;
    why[sizeof why - 1] = '\0';
    lua_pushstring(L, why[0] != '\0' ? why : "input cannot be sent now");
    return 2;
}

}  // namespace glimwerk::script
