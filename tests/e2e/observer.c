/* Watches an X server from outside the process under test: prints the
 * device events that reach the root window (XInput 2), one per line, for the
 * end-to-end tests to compare with what a script should have injected. */

/* Output on stdout, one line each:
 *   ready                        the selection is in place
 *   key press|release NAME       keysym in column 0 of the keycode (keycode:N
 *                                when the keycode has none)
 *   button press|release N
 *   motion X Y                   root position the server moved the pointer to
 *   held key NAME | held button N | pointer X Y
 *   screen N                     the screen the pointer is on (before "pointer")
 *   mark                         after the state lines, answers "mark" on stdin
 *   group N                      answers "group N" on stdin once the XKB group
 *                                N (0..3) is locked: the layout a test types on
 *   end                          after the state lines, answers "stop" or EOF
 *
 * A mark is a round trip on the connection that receives the events: every
 * event the server produced before it is read before its reply. Events are
 * printed at each mark, named with the keymap as it stands then, since the
 * library binds spare keycodes while it runs.
 *
 * Caveats: only what reaches a root window is seen, so a client window
 * under the pointer or holding the focus takes those events instead. XRecord
 * is not used: with a recording context open, Xvfb 21.1 corrupts its heap
 * when one client injects an event and then changes the keymap.
 */

#include <X11/Xlib.h> /* XKeysymToString only; no Xlib connection is made */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xkb.h>

#include "command_loop.h"

enum { KEYCODES = 256, CORE_POINTER = 2 };

struct event {
    uint16_t type;
    uint32_t detail;
    int16_t x, y;
};

static xcb_connection_t* connection;
static xcb_window_t root;
static xcb_keysym_t column0[KEYCODES];
static struct event* pending;
static size_t pending_count, pending_capacity;

static void fail(const char* what)
{
    fprintf(stderr, "observer: %s\n", what);
    exit(2);
}

static void load_keymap(void)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    uint8_t first = setup->min_keycode;
    uint8_t count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), NULL);
    if (!map)
        fail("cannot read the keymap");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < count; i++)
        column0[first + i] = syms[(size_t)i * map->keysyms_per_keycode];
    free(map);
}

static const char* key_name(uint32_t keycode)
{
    static char unnamed[32];
    xcb_keysym_t keysym = keycode < KEYCODES ? column0[keycode] : 0;
    const char* name = keysym ? XKeysymToString(keysym) : NULL;
    if (name)
        return name;
    if (keysym)
        snprintf(unnamed, sizeof unnamed, "0x%x", (unsigned)keysym);
    else
        snprintf(unnamed, sizeof unnamed, "keycode:%u", (unsigned)keycode);
    return unnamed;
}

/* Key, button and motion events share their layout up to the root position. */
static void keep(xcb_generic_event_t* generic)
{
    if ((generic->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const xcb_input_button_press_event_t* ev = (const xcb_input_button_press_event_t*)generic;
    if (pending_count == pending_capacity) {
        pending_capacity = pending_capacity ? 2 * pending_capacity : 1024;
        pending = realloc(pending, pending_capacity * sizeof *pending);
        if (!pending)
            fail("out of memory");
    }
    pending[pending_count++] =
        (struct event){ev->event_type, ev->detail, (int16_t)(ev->root_x >> 16), (int16_t)(ev->root_y >> 16)};
}

static void print_pending(void)
{
    for (size_t i = 0; i < pending_count; i++) {
        const struct event* ev = &pending[i];
        switch (ev->type) {
        case XCB_INPUT_KEY_PRESS: printf("key press %s\n", key_name(ev->detail)); break;
        case XCB_INPUT_KEY_RELEASE: printf("key release %s\n", key_name(ev->detail)); break;
        case XCB_INPUT_BUTTON_PRESS: printf("button press %u\n", (unsigned)ev->detail); break;
        case XCB_INPUT_BUTTON_RELEASE: printf("button release %u\n", (unsigned)ev->detail); break;
        case XCB_INPUT_MOTION: printf("motion %d %d\n", ev->x, ev->y); break;
        }
    }
    pending_count = 0;
}

static void read_events(void)
{
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_event(connection))) {
        keep(event);
        free(event);
    }
    if (xcb_connection_has_error(connection))
        fail("the server went away");
}

/* Everything up to now, then the keys and buttons still down and where the
 * pointer is. */
static void report(const char* closing)
{
    xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), NULL);
    /* XInput 2's button state holds every button, the side buttons 8 and 9
     * too; the core one stops at 5. */
    xcb_input_xi_query_pointer_reply_t* pointer = xcb_input_xi_query_pointer_reply(
        connection, xcb_input_xi_query_pointer(connection, root, CORE_POINTER), NULL);
    if (!keys || !pointer)
        fail("cannot query the keyboard and pointer state");
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_queued_event(connection))) {
        keep(event);
        free(event);
    }
    load_keymap();
    print_pending();
    for (int code = 0; code < KEYCODES; code++)
        if (keys->keys[code / 8] & (1u << (code % 8)))
            printf("held key %s\n", key_name((uint32_t)code));
    const uint32_t* buttons = xcb_input_xi_query_pointer_buttons(pointer);
    int button_bits = 32 * xcb_input_xi_query_pointer_buttons_length(pointer);
    for (int button = 1; button < button_bits; button++)
        if (buttons[button / 32] & (1u << (button % 32)))
            printf("held button %d\n", button);
    int screen = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
         it.rem && it.data->root != pointer->root; xcb_screen_next(&it))
        screen++;
    printf("screen %d\npointer %d %d\n%s\n", screen, pointer->root_x >> 16, pointer->root_y >> 16, closing);
    fflush(stdout);
    free(keys);
    free(pointer);
}

static void select_device_events(void)
{
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 0), NULL);
    if (!version || version->major_version < 2)
        fail("the server has no XInput 2");
    free(version);
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_MOTION};
    /* Every screen's root: keys go to the root of the screen the pointer is on. */
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        if (xcb_request_check(connection,
                              xcb_input_xi_select_events_checked(connection, it.data->root, 1, &mask.head)))
            fail("cannot select device events on the root windows");
}

static void lock_group(int group)
{
    xcb_xkb_use_extension_reply_t* xkb =
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), NULL);
    if (!xkb || !xkb->supported)
        fail("the server has no XKB");
    free(xkb);
    xcb_void_cookie_t locked = xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                                (uint8_t)group, 0, 0, 0);
    if (xcb_request_check(connection, locked))
        fail("cannot lock the keyboard group");
    xcb_xkb_get_state_reply_t* state =
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), NULL);
    if (!state || state->lockedGroup != group)
        fail("the keyboard group did not lock");
    free(state);
    printf("group %d\n", group);
    fflush(stdout);
}

static bool command(const char* line)
{
    if (strcmp(line, "stop") == 0)
        return false;
    if (strcmp(line, "mark") == 0)
        report("mark");
    int group;
    if (sscanf(line, "group %d", &group) == 1)
        lock_group(group);
    return true;
}

int main(void)
{
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection))
        fail("cannot connect to $DISPLAY");
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    select_device_events();
    puts("ready");
    fflush(stdout);

    if (!command_loop(connection, read_events, command))
        fail("poll failed");
    report("end");
    xcb_disconnect(connection);
    return 0;
}
