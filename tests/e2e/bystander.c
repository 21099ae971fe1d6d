/* A bystander on the X server, as any other program on a desktop: a core
 * client that never enabled XKB and so receives a MappingNotify for every
 * change of the keymap. It counts them for the tests on keymap storms,
 * locks a keyboard group on request, as a group switch by the user would,
 * and tells whether a window is mapped at a place.
 *
 * Output on stdout, one line each:
 *   ready
 *   mapping N      answers "mark": the MappingNotify events of the keyboard
 *                  and the modifiers received since the last mark (a round
 *                  trip first, so every one the server sent so far counts)
 *   locked G       answers "lock G": group G (0..3) is locked now
 *   window W       answers "window X Y": the top-level window at root
 *                  position X, Y (0 when there is none: not mapped yet)
 *
 * The group is locked on a second connection, which enables XKB for that:
 * the counting connection stays a core client.
 */

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>
#include <xcb/xkb.h>

#include "command_loop.h"

static xcb_connection_t* connection;
static unsigned long mapping_notifies;

static void fail(const char* what)
{
    fprintf(stderr, "bystander: %s\n", what);
    exit(2);
}

static void count(xcb_generic_event_t* event)
{
    if ((event->response_type & 0x7f) != XCB_MAPPING_NOTIFY)
        return;
    const xcb_mapping_notify_event_t* mapping = (const xcb_mapping_notify_event_t*)event;
    if (mapping->request != XCB_MAPPING_POINTER)
        mapping_notifies++;
}

static void read_events(void)
{
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_event(connection))) {
        count(event);
        free(event);
    }
    if (xcb_connection_has_error(connection))
        fail("the server went away");
}

static void mark(void)
{
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_queued_event(connection))) {
        count(event);
        free(event);
    }
    printf("mapping %lu\n", mapping_notifies);
    fflush(stdout);
    mapping_notifies = 0;
}

static void lock_group(int group)
{
    xcb_connection_t* xkb = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(xkb))
        fail("cannot connect to $DISPLAY");
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        xkb, xcb_xkb_use_extension(xkb, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), NULL);
    if (!use || !use->supported)
        fail("the server has no XKB");
    free(use);
    xcb_generic_error_t* error =
        xcb_request_check(xkb, xcb_xkb_latch_lock_state_checked(xkb, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                                (uint8_t)group, 0, 0, 0));
    if (error)
        fail("LatchLockState refused");
    xcb_disconnect(xkb);
    printf("locked %d\n", group);
    fflush(stdout);
}

static void window_at(int x, int y)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, root, root, (int16_t)x, (int16_t)y), NULL);
    printf("window %u\n", at ? (unsigned)at->child : 0u);
    fflush(stdout);
    free(at);
}

static bool command(const char* line)
{
    int group, x, y;
    if (strcmp(line, "mark") == 0)
        mark();
    else if (sscanf(line, "window %d %d", &x, &y) == 2)
        window_at(x, y);
    else if (sscanf(line, "lock %d", &group) == 1 && group >= 0 && group <= 3)
        lock_group(group);
    return true;
}

int main(void)
{
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection))
        fail("cannot connect to $DISPLAY");
    puts("ready");
    fflush(stdout);

    if (!command_loop(connection, read_events, command))
        fail("poll failed");
    xcb_disconnect(connection);
    return 0;
}
