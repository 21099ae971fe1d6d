/* Runs one interpreter per thread in one process: each thread creates its
 * own Lua state, requires the module, waits until every thread is ready,
 * then runs CHUNK with its thread index (0, 1, ...) and closes its state. */

/* Usage: threads_host THREADS CHUNK
 * Prints nothing; exits 1 when a chunk raised an error. */

#include <pthread.h>
#include <stdint.h>

#include "lua_host.h"

enum { MAX_THREADS = 64 };

static const char* chunk;
static pthread_barrier_t ready;

static void* run_thread(void* arg)
{
    const lua_Integer index = (lua_Integer)(intptr_t)arg;
    lua_State* L = new_interpreter();
    int ok = run_chunk(L, "require '_Glimwerk'", NULL, 0);
    /* Every thread waits here, also one whose require failed. */
    pthread_barrier_wait(&ready);
    ok = ok && run_chunk(L, chunk, &index, 1);
    lua_close(L);
    return ok ? NULL : (void*)1;
}

int main(int argc, char** argv)
{
    const long count = argc == 3 ? strtol(argv[1], NULL, 10) : 0;
    if (count < 1 || count > MAX_THREADS) {
        fputs("usage: threads_host THREADS(1..64) CHUNK\n", stderr);
        return 2;
    }
    chunk = argv[2];
    pthread_barrier_init(&ready, NULL, (unsigned)count);
    pthread_t threads[MAX_THREADS];
    for (long i = 0; i < count; i++)
        if (pthread_create(&threads[i], NULL, run_thread, (void*)(intptr_t)i) != 0) {
            fputs("threads_host: cannot start a thread\n", stderr);
            return 2;
        }
    int failed = 0;
    for (long i = 0; i < count; i++) {
        void* result;
        pthread_join(threads[i], &result);
        failed |= result != NULL;
    }
    pthread_barrier_destroy(&ready);
    return failed;
}
