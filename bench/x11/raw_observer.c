/* Watches the X server from another process for the event benchmarks: every
 * raw device event (XInput 2, on the root window) is stamped with the
 * monotonic clock as it is read. Prints "ready", then answers on stdin:
 *   mark    one line per event since the last mark or count, its time in ns,
 *           then "mark"
 *   count   "count N", the number of events since the last mark or count
 * Both first make a round trip, so every event the server produced before
 * the command is included. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "worker.h"

static xcb_connection_t* connection;
static uint64_t* stamps;
static size_t stamp_count, stamp_capacity, counted;

static void keep(uint64_t when)
{
    if (stamp_count == stamp_capacity) {
        stamp_capacity = stamp_capacity ? 2 * stamp_capacity : 1 << 16;
        stamps = realloc(stamps, stamp_capacity * sizeof *stamps);
        if (!stamps)
            exit(2);
    }
    stamps[stamp_count++] = when;
}

static void take(xcb_generic_event_t* (*next)(xcb_connection_t*))
{
    xcb_generic_event_t* event;
    while ((event = next(connection))) {
        uint64_t when = now_ns();
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC)
            counted++, keep(when);
        free(event);
    }
}

static void round_trip(void)
{
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
    take(xcb_poll_for_queued_event);
}

int main(void)
{
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "raw_observer: cannot connect to $DISPLAY\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    free(xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), NULL));
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    round_trip();
    stamp_count = counted = 0;
    puts("ready");
    fflush(stdout);

    struct pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {0, POLLIN, 0}};
    char line[64];
    size_t line_length = 0;
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            take(xcb_poll_for_event);
        if (xcb_connection_has_error(connection))
            return 1;
        if (!fds[1].revents)
            continue;
        ssize_t got = read(0, line + line_length, sizeof line - 1 - line_length);
        if (got <= 0)
            return 0;
        line_length += (size_t)got;
        char* end;
        while ((end = memchr(line, '\n', line_length))) {
            *end = '\0';
            round_trip();
            if (strcmp(line, "mark") == 0) {
                for (size_t i = 0; i < stamp_count; i++)
                    printf("%llu\n", (unsigned long long)stamps[i]);
                puts("mark");
            } else if (strcmp(line, "count") == 0) {
                printf("count %zu\n", counted);
            }
            fflush(stdout);
            stamp_count = counted = 0;
            size_t used = (size_t)(end + 1 - line);
            memmove(line, end + 1, line_length - used);
            line_length -= used;
        }
        if (line_length == sizeof line - 1)
            line_length = 0;
    }
}
