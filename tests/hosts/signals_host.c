/* Runs one interpreter under a storm of signals, for the signals test: a
 * SIGALRM every PERIOD microseconds, caught by a handler that only counts and
 * installed without SA_RESTART, as a host with a timer of its own would, so
 * that any blocking call the module makes can be interrupted. */

/* Usage: signals_host PERIOD_US start|after FIRST REST
 *   start  the timer runs before the interpreter opens: the module connects
 *          and says goodbye under signals
 *   after  the timer starts once FIRST has run (its first call connected):
 *          REST and the goodbye when the interpreter closes are under signals
 * Prints "signals N closing M": the signals handled in all, and while
 * lua_close ran. Exits 1 when a chunk raised an error. */

#include <signal.h>
#include <string.h>
#include <sys/time.h>

#include "lua_host.h"

static volatile sig_atomic_t handled;

static void count(int signal_number)
{
    (void)signal_number;
    handled++;
}

static void start_timer(long period)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = count;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGALRM, &action, NULL) != 0) {
        fputs("signals_host: cannot catch SIGALRM\n", stderr);
        exit(2);
    }
    struct itimerval timer = {{0, period}, {0, period}};
    if (setitimer(ITIMER_REAL, &timer, NULL) != 0) {
        fputs("signals_host: cannot start the timer\n", stderr);
        exit(2);
    }
}

int main(int argc, char** argv)
{
    const long period = argc == 5 ? strtol(argv[1], NULL, 10) : 0;
    if (argc != 5 || period <= 0 || period > 999999 ||
        (strcmp(argv[2], "start") != 0 && strcmp(argv[2], "after") != 0)) {
        fputs("usage: signals_host PERIOD_US start|after FIRST REST\n", stderr);
        return 2;
    }
    const int after = strcmp(argv[2], "after") == 0;
    if (!after)
        start_timer(period);
    lua_State* L = new_interpreter();
    int ok = run_chunk(L, argv[3], NULL, 0, 0);
    if (after)
        start_timer(period);
    ok = ok && run_chunk(L, argv[4], NULL, 0, 0);
    const long before_close = handled;
    lua_close(L);
    const long all = handled;
    printf("signals %ld closing %ld\n", all, all - before_close);
    fflush(stdout);
    return ok ? 0 : 1;
}
