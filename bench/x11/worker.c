/* The command loop of the C senders; see worker.h. */
#include "worker.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

/* Turns text commands into calls on the sender's callbacks and answers with "done" once a command
   has finished. Latency runs pace themselves on the monotonic clock, and its readings go out as
   the timestamps. An unknown command or a text file that fails to load ends the loop with 2; quit
   or end of input gives 0. */
uint64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void sleep_until(uint64_t ns)
{
    struct timespec t = {(time_t)(ns / 1000000000u), (long)(ns % 1000000000u)};
    /* The deadline is absolute, so a sleep cut short by a signal is retried without lengthening
       the wait. */
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
    }
}

int run_worker(const struct sender* sender)
{
    char line[4096];
    /* Full buffering keeps most timestamp lines from causing a write between keys; the flush after
       "done" sends them on. */
    setvbuf(stdout, NULL, _IOFBF, 1 << 16);
    while (fgets(line, sizeof line, stdin)) {
        unsigned long n = 0, gap = 0;
        if (sscanf(line, "keys %lu", &n) == 1) {
            for (unsigned long i = 0; i < n; i++)
                sender->key(!(i & 1));
        } else if (sscanf(line, "moves %lu", &n) == 1) {
            for (unsigned long i = 0; i < n; i++)
                sender->move(i & 1);
        } else if (sscanf(line, "lat-keys %lu %lu", &n, &gap) == 2) {
            uint64_t next = now_ns() + gap;
            /* Deadlines advance from the previous deadline, not from the end of a send, so one
               slow key does not shift the later ones. */
            for (unsigned long i = 0; i < n; i++, next += gap) {
                sleep_until(next);
                uint64_t sent = now_ns();
                sender->key(!(i & 1));
                printf("%llu\n", (unsigned long long)sent);
            }
        } else if (sender->load_text && strncmp(line, "text ", 5) == 0) {
            line[strcspn(line, "\n")] = '\0';
            if (sender->load_text(line + 5) != 0) {
                fprintf(stderr, "worker: cannot read %s\n", line + 5);
                return 2;
            }
        } else if (sender->type_text && strcmp(line, "type\n") == 0) {
            sender->type_text();
        } else if (strcmp(line, "quit\n") == 0) {
            break;
        } else {
            fprintf(stderr, "worker: unknown command %s", line);
            return 2;
        }
        puts("done");
        fflush(stdout);
    }
    return 0;
}
