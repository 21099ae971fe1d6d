/* An XRecord client for the regression test on Xvfb's heap: it records the
 * device events of all clients while a script runs, the situation in which
 * Xvfb 21.1 corrupts its heap when a connection changes the keymap after input.
 *
 * Output on stdout, one line each:
 *   ready                      the context is enabled and recording
 *   key press|release KEYCODE
 *   button press|release N
 *   motion X Y
 * It stops recording and exits 0 when its stdin closes; exit 2 on an X error.
 *
 * XRecord hands data over only when the server flushes output to some
 * client, so a second connection makes a round trip every few milliseconds.
 */

#include <poll.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/xcb.h>

enum { FROM_SERVER = 0, START_OF_DATA = 4, END_OF_DATA = 5 };
enum { PING_MS = 10 };

static xcb_connection_t* control;
static xcb_record_context_t context;

static void fail(const char* what)
{
    fprintf(stderr, "record_client: %s\n", what);
    exit(2);
}

static void round_trip(void) { free(xcb_get_input_focus_reply(control, xcb_get_input_focus(control), NULL)); }

/* Device events arrive as 32-byte core events; root_x/root_y at 20 and 22. */
static void print_device_events(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 32 <= size; at += 32) {
        const uint8_t* ev = data + at;
        int16_t x, y;
        memcpy(&x, ev + 20, 2);
        memcpy(&y, ev + 22, 2);
        switch (ev[0] & 0x7f) {
        case XCB_KEY_PRESS: printf("key press %u\n", ev[1]); break;
        case XCB_KEY_RELEASE: printf("key release %u\n", ev[1]); break;
        case XCB_BUTTON_PRESS: printf("button press %u\n", ev[1]); break;
        case XCB_BUTTON_RELEASE: printf("button release %u\n", ev[1]); break;
        case XCB_MOTION_NOTIFY: printf("motion %d %d\n", x, y); break;
        }
    }
    fflush(stdout);
}

/* Keeps the server flushing until stdin closes, then ends the recording;
 * the data connection then receives END_OF_DATA. */
static void* control_loop(void* unused)
{
    (void)unused;
    struct pollfd in = {.fd = STDIN_FILENO, .events = POLLIN};
    char sink[256];
    for (;;) {
        round_trip();
        if (poll(&in, 1, PING_MS) > 0 && read(STDIN_FILENO, sink, sizeof sink) <= 0)
            break;
    }
    xcb_record_disable_context(control, context);
    round_trip();
    return NULL;
}

int main(void)
{
    xcb_connection_t* data = xcb_connect(NULL, NULL);
    control = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(data) || xcb_connection_has_error(control))
        fail("cannot connect to $DISPLAY");

    xcb_record_query_version_reply_t* version =
        xcb_record_query_version_reply(control, xcb_record_query_version(control, 1, 13), NULL);
    if (!version)
        fail("the server has no RECORD extension");
    free(version);

    xcb_record_range_t range;
    memset(&range, 0, sizeof range);
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    context = xcb_generate_id(control);
    xcb_generic_error_t* error = xcb_request_check(
        control, xcb_record_create_context_checked(control, context, 0, 1, 1, &clients, &range));
    if (error)
        fail("cannot create a record context");

    xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(data, context);
    xcb_flush(data);
    pthread_t thread;
    if (pthread_create(&thread, NULL, control_loop, NULL) != 0)
        fail("cannot start the control thread");

    for (bool done = false; !done;) {
        xcb_record_enable_context_reply_t* reply = xcb_record_enable_context_reply(data, cookie, NULL);
        if (!reply)
            fail("the server closed the recording");
        if (reply->category == START_OF_DATA) {
            puts("ready");
            fflush(stdout);
        } else if (reply->category == FROM_SERVER) {
            print_device_events(xcb_record_enable_context_data(reply),
                                (size_t)xcb_record_enable_context_data_length(reply));
        }
        done = reply->category == END_OF_DATA;
        free(reply);
    }
    pthread_join(thread, NULL);
    xcb_record_free_context(control, context);
    round_trip();
    xcb_disconnect(data);
    xcb_disconnect(control);
    return 0;
}
