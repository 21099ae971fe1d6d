/* Threads sharing the module's one connection: each thread has its own Lua
 * 5.1 interpreter and presses and releases its own letter; prints the
 * aggregate rate. The module is found through LUA_CPATH.
 *
 *   threads THREADS EVENTS_PER_THREAD
 *   -> "threads T events N seconds S"  (N counts the timed events only;
 *      each thread also sends one press and release before the start) */
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "worker.h"

static pthread_barrier_t start_line;
static long events_per_thread;

struct run {
    int index;
    uint64_t started, finished;
    int failed;
};

static const char chunk[] = "local g = require '_Glimwerk'\n"
                            "local key = ...\n"
                            "g.keyDown(key) g.keyUp(key)\n"
                            "return function(n) for _ = 1, n / 2 do g.keyDown(key) g.keyUp(key) end end\n";

static void* thread_main(void* argument)
{
    struct run* run = argument;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    char key[2] = {(char)('a' + run->index), '\0'};
    if (luaL_loadstring(L, chunk) != 0 || (lua_pushstring(L, key), lua_pcall(L, 1, 1, 0)) != 0) {
        fprintf(stderr, "threads: %s\n", lua_tostring(L, -1));
        run->failed = 1;
    }
    pthread_barrier_wait(&start_line);
    if (!run->failed) {
        lua_pushnumber(L, (lua_Number)events_per_thread);
        run->started = now_ns();
        run->failed = lua_pcall(L, 1, 0, 0) != 0;
        run->finished = now_ns();
    }
    lua_close(L);
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: threads THREADS EVENTS_PER_THREAD\n");
        return 2;
    }
    int count = atoi(argv[1]);
    events_per_thread = atol(argv[2]) & ~1L;
    if (count < 1 || count > 26)
        return 2;
    pthread_t threads[26];
    struct run runs[26] = {{0}};
    pthread_barrier_init(&start_line, NULL, (unsigned)count);
    for (int i = 0; i < count; i++) {
        runs[i].index = i;
        pthread_create(&threads[i], NULL, thread_main, &runs[i]);
    }
    uint64_t first = UINT64_MAX, last = 0;
    int failed = 0;
    for (int i = 0; i < count; i++) {
        pthread_join(threads[i], NULL);
        failed |= runs[i].failed;
        first = runs[i].started < first ? runs[i].started : first;
        last = runs[i].finished > last ? runs[i].finished : last;
    }
    printf("threads %d events %ld seconds %.6f\n", count, events_per_thread * count,
           (double)(last - first) / 1e9);
    return failed;
}
