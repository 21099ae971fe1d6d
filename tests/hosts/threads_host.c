/* Runs one interpreter per thread in one process, for the threads test and
 * the threads benchmark: each thread creates its own Lua state and runs
 * CHUNK with its thread index (0, 1, ...); the chunk requires the module,
 * may make calls, and returns a function. When every thread is ready, all
 * call their function at once; then each closes its state. */

/* Usage: threads_host THREADS CHUNK
 * Prints "threads N seconds S": S from the first function's start to the
 * last one's end. Exits 1 when a chunk or a function raised an error. */

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "lua_host.h"

enum { MAX_THREADS = 64 };

struct run {
    lua_Integer index;
    double started, finished;
    int failed;
};

static const char* chunk;
static pthread_barrier_t start_line;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void* run_thread(void* argument)
{
    struct run* run = argument;
    lua_State* L = new_interpreter();
    int ok = run_chunk(L, chunk, &run->index, 1, 1) && lua_isfunction(L, -1);
    if (!ok)
        fputs("threads_host: the chunk returned no function\n", stderr);
    /* Every thread waits here, also one whose chunk failed. */
    pthread_barrier_wait(&start_line);
    run->started = now();
    ok = ok && protected_call(L, 0, 0);
    run->finished = now();
    lua_close(L);
    run->failed = !ok;
    return NULL;
}

int main(int argc, char** argv)
{
    const long count = argc == 3 ? strtol(argv[1], NULL, 10) : 0;
    if (count < 1 || count > MAX_THREADS) {
        fputs("usage: threads_host THREADS(1..64) CHUNK\n", stderr);
        return 2;
    }
    chunk = argv[2];
    pthread_barrier_init(&start_line, NULL, (unsigned)count);
    pthread_t threads[MAX_THREADS];
    struct run runs[MAX_THREADS] = {{0}};
    for (long i = 0; i < count; i++) {
        runs[i].index = i;
        if (pthread_create(&threads[i], NULL, run_thread, &runs[i]) != 0) {
            fputs("threads_host: cannot start a thread\n", stderr);
            return 2;
        }
    }
    int failed = 0;
    double first = 0, last = 0;
    for (long i = 0; i < count; i++) {
        pthread_join(threads[i], NULL);
        failed |= runs[i].failed;
        first = i == 0 || runs[i].started < first ? runs[i].started : first;
        last = runs[i].finished > last ? runs[i].finished : last;
    }
    pthread_barrier_destroy(&start_line);
    printf("threads %ld seconds %.6f\n", count, last - first);
    return failed;
}
