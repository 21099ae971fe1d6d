/* Watches an X server from outside the process under test: records every
 * device event the server processes (XRecord) and prints one per line, so the
 * end-to-end tests can compare what a script injected with what it should. */

/* Output on stdout, one line each:
 *   ready                        recording has started
 *   key press|release NAME       keysym in column 0 of the keycode, as mapped
 *                                at that moment (or keycode:N when unmapped)
 *   button press|release N
 *   motion X Y                   root position the server moved the pointer to
 *   held key NAME | held button N | pointer X Y
 *   mark                         after the state lines, answers "mark" on stdin
 *   end                          after the state lines, answers "stop" or EOF
 *
 * XRecord hands data over only when the server flushes output to some
 * client, so a second connection makes a round trip every few milliseconds.
 * Key names follow the keymap through the ChangeKeyboardMapping requests
 * recorded in the same stream, because the library binds spare keycodes while
 * it runs. A "mark" is a NoOperation request sent on the second connection: it
 * comes back through the recorded stream after everything recorded before it.
 */

#include <X11/Xlib.h> /* XKeysymToString only; no Xlib connection is made */
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/xcb.h>

enum { FROM_SERVER = 0, FROM_CLIENT = 1, START_OF_DATA = 4, END_OF_DATA = 5 };
enum { PING_MS = 10, KEYCODES = 256 };

static xcb_connection_t *control;
static xcb_record_context_t context;
static xcb_keysym_t column0[KEYCODES];
static atomic_bool recording_done;

static void fail(const char *what)
{
    fprintf(stderr, "observer: %s\n", what);
    exit(2);
}

static void round_trip(void)
{
    free(xcb_get_input_focus_reply(control, xcb_get_input_focus(control), NULL));
}

static void load_keymap(const xcb_setup_t *setup)
{
    uint8_t first = setup->min_keycode;
    uint8_t count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        control, xcb_get_keyboard_mapping(control, first, count), NULL);
    if (!map)
        fail("cannot read the keymap");
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < count; i++)
        column0[first + i] = syms[i * map->keysyms_per_keycode];
    free(map);
}

/* ChangeKeyboardMapping: opcode, count, length, first keycode, keysyms per
 * keycode, 2 pad, then count * per keysyms. */
static void apply_keymap_change(const uint8_t *request, size_t size)
{
    if (size < 8)
        return;
    unsigned count = request[1], first = request[4], per = request[5];
    if (per == 0 || size < 8 + 4u * count * per)
        return;
    for (unsigned i = 0; i < count && first + i < KEYCODES; i++)
        memcpy(&column0[first + i], request + 8 + 4 * i * per, 4);
}

static const char *key_name(uint8_t keycode)
{
    static char unnamed[32];
    const char *name = column0[keycode] ? XKeysymToString(column0[keycode]) : NULL;
    if (name)
        return name;
    if (column0[keycode])
        snprintf(unnamed, sizeof unnamed, "0x%x", (unsigned)column0[keycode]);
    else
        snprintf(unnamed, sizeof unnamed, "keycode:%u", keycode);
    return unnamed;
}

/* Device events arrive as 32-byte core events; root_x/root_y at 20 and 22. */
static void print_device_events(const uint8_t *data, size_t size)
{
    for (size_t at = 0; at + 32 <= size; at += 32) {
        const uint8_t *ev = data + at;
        int16_t x, y;
        memcpy(&x, ev + 20, 2);
        memcpy(&y, ev + 22, 2);
        switch (ev[0] & 0x7f) {
        case XCB_KEY_PRESS: printf("key press %s\n", key_name(ev[1])); break;
        case XCB_KEY_RELEASE: printf("key release %s\n", key_name(ev[1])); break;
        case XCB_BUTTON_PRESS: printf("button press %u\n", ev[1]); break;
        case XCB_BUTTON_RELEASE: printf("button release %u\n", ev[1]); break;
        case XCB_MOTION_NOTIFY: printf("motion %d %d\n", x, y); break;
        }
    }
}

/* Keys and buttons still down and where the pointer is, asked on the control
 * connection (xcb is thread-safe) once everything before it was recorded. */
static void print_state(const char *closing)
{
    xcb_query_keymap_reply_t *keys =
        xcb_query_keymap_reply(control, xcb_query_keymap(control), NULL);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(control)).data;
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(
        control, xcb_query_pointer(control, screen->root), NULL);
    if (!keys || !pointer)
        fail("cannot query the keyboard and pointer state");
    for (int code = 0; code < KEYCODES; code++)
        if (keys->keys[code / 8] & (1u << (code % 8)))
            printf("held key %s\n", key_name((uint8_t)code));
    for (int button = 1; button <= 5; button++)
        if (pointer->mask & (XCB_BUTTON_MASK_1 << (button - 1)))
            printf("held button %d\n", button);
    printf("pointer %d %d\n%s\n", pointer->root_x, pointer->root_y, closing);
    fflush(stdout);
    free(keys);
    free(pointer);
}

static void print_requests(const uint8_t *data, size_t size)
{
    while (size >= 4) {
        uint16_t words;
        memcpy(&words, data + 2, 2);
        size_t length = (size_t)words * 4;
        if (length == 0 || length > size)
            return;
        if (data[0] == XCB_CHANGE_KEYBOARD_MAPPING)
            apply_keymap_change(data, length);
        else if (data[0] == XCB_NO_OPERATION)
            print_state("mark");
        data += length;
        size -= length;
    }
}

/* Reads commands from stdin and keeps the server flushing recorded data. */
static void *control_loop(void *unused)
{
    (void)unused;
    struct pollfd in = {.fd = STDIN_FILENO, .events = POLLIN};
    char line[64];
    size_t used = 0;
    bool stopping = false;
    while (!atomic_load(&recording_done)) {
        round_trip();
        if (stopping || poll(&in, 1, PING_MS) <= 0)
            continue;
        ssize_t got = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
        if (got <= 0) {
            stopping = true;
        } else {
            used += (size_t)got;
            line[used] = '\0';
            char *newline;
            while (!stopping && (newline = strchr(line, '\n'))) {
                *newline = '\0';
                if (strcmp(line, "mark") == 0)
                    xcb_no_operation(control);
                else if (strcmp(line, "stop") == 0)
                    stopping = true;
                used -= (size_t)(newline + 1 - line);
                memmove(line, newline + 1, used + 1);
            }
            if (used == sizeof line - 1)
                used = 0;
        }
        if (stopping)
            xcb_record_disable_context(control, context);
        xcb_flush(control);
    }
    return NULL;
}

int main(void)
{
    xcb_connection_t *data = xcb_connect(NULL, NULL);
    control = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(data) || xcb_connection_has_error(control))
        fail("cannot connect to $DISPLAY");
    load_keymap(xcb_get_setup(control));

    const xcb_record_query_version_reply_t *version = xcb_record_query_version_reply(
        control, xcb_record_query_version(control, 1, 13), NULL);
    if (!version)
        fail("the server has no RECORD extension");
    free((void *)version);

    xcb_record_range_t ranges[2];
    memset(ranges, 0, sizeof ranges);
    ranges[0].device_events.first = XCB_KEY_PRESS;
    ranges[0].device_events.last = XCB_MOTION_NOTIFY;
    ranges[0].core_requests.first = XCB_CHANGE_KEYBOARD_MAPPING;
    ranges[0].core_requests.last = XCB_CHANGE_KEYBOARD_MAPPING;
    ranges[1].core_requests.first = XCB_NO_OPERATION;
    ranges[1].core_requests.last = XCB_NO_OPERATION;
    xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    context = xcb_generate_id(control);
    xcb_generic_error_t *error = xcb_request_check(
        control, xcb_record_create_context_checked(control, context, 0, 1, 2, &clients, ranges));
    if (error)
        fail("cannot create a record context");

    xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(data, context);
    xcb_flush(data);
    pthread_t thread;
    if (pthread_create(&thread, NULL, control_loop, NULL) != 0)
        fail("cannot start the control thread");

    for (;;) {
        xcb_record_enable_context_reply_t *reply =
            xcb_record_enable_context_reply(data, cookie, NULL);
        if (!reply)
            fail("the server closed the recording");
        const uint8_t *bytes = xcb_record_enable_context_data(reply);
        size_t size = (size_t)xcb_record_enable_context_data_length(reply);
        int category = reply->category;
        if (category == START_OF_DATA) {
            puts("ready");
            fflush(stdout);
        } else if (category == FROM_SERVER) {
            print_device_events(bytes, size);
        } else if (category == FROM_CLIENT) {
            print_requests(bytes, size);
        }
        free(reply);
        if (category == END_OF_DATA)
            break;
    }
    print_state("end");
    atomic_store(&recording_done, true);
    pthread_join(thread, NULL);
    xcb_record_free_context(control, context);
    round_trip();
    xcb_disconnect(data);
    xcb_disconnect(control);
    return 0;
}
