/* The command loop every C sender of the event benchmarks shares: it reads
 * commands on stdin and answers on stdout, so one coordinator can time all
 * senders side by side on one X server (bench/x11/events.py). */
#pragma once

#include <stdint.h>

/* One event each, sent at once: a press (1) or release (0) of the key that
 * types "a", or an absolute move to the i-th of two alternating positions. */
struct sender {
    void (*key)(int press);
    void (*move)(unsigned i);
    /* Senders that type text (else null): reads the UTF-8 text of a file,
     * 0 on success, and types what was read. */
    int (*load_text)(const char* path);
    void (*type_text)(void);
};

uint64_t now_ns(void);

/* Commands, one per line; each is answered with "done":
 *   keys N          N key events, press and release alternating
 *   moves N         N absolute moves
 *   lat-keys N GAP  N key events GAP ns apart, each preceded by a line
 *                   with the monotonic time in ns just before it was sent
 *   text PATH       reads the text to type (a sender may answer with lines
 *                   of its own before "done")
 *   type            types it */
int run_worker(const struct sender* sender);
