/* The loop the test's X helpers (the observer, the bystander) share: it
 * reads the connection's events as they come, and the commands on stdin a
 * line at a time, until stdin ends or a command says to stop. */
#pragma once

#include <poll.h>
#include <stdbool.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* `read_events` takes in what the connection has; `command` gets one line
 * without its newline and returns false to stop. A line longer than the
 * buffer is dropped. False when poll() failed. */
static inline bool command_loop(xcb_connection_t* connection, void (*read_events)(void),
                                bool (*command)(const char* line))
{
    struct pollfd watched[2] = {{.fd = STDIN_FILENO, .events = POLLIN},
                                {.fd = xcb_get_file_descriptor(connection), .events = POLLIN}};
    char line[256];
    size_t used = 0;
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            return false;
        if (watched[1].revents)
            read_events();
        if (!watched[0].revents)
            continue;
        ssize_t got = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
        if (got <= 0)
            return true;
        used += (size_t)got;
        line[used] = '\0';
        char* newline;
        while ((newline = strchr(line, '\n'))) {
            *newline = '\0';
            if (!command(line))
                return true;
            used -= (size_t)(newline + 1 - line);
            memmove(line, newline + 1, used + 1);
        }
        if (used == sizeof line - 1)
            used = 0;
    }
}
