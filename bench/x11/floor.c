/* The floor: what one event costs at the least through XCB, a hand-written
 * loop of xcb_test_fake_input + xcb_flush per event. */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "keycode.h"
#include "worker.h"

/* Filled in by main() before run_worker(), because key() and move() get no context argument. */
static xcb_connection_t* connection;
static xcb_window_t root;
static xcb_keycode_t keycode;
static int16_t width, height;

static void key(int press)
{
    xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    /* Without the flush XCB would hold the request in its buffer and send several together. */
    xcb_flush(connection);
}

static void move(unsigned i)
{
    /* i must be 0 or 1: on a screen 1920 wide, 0 gives x = 480 and 1 gives 960; 2 would divide by
       zero. */
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                        (int16_t)(width / (4 - 2 * i)), (int16_t)(height / (4 - 2 * i)), 0);
    xcb_flush(connection);
}

int main(void)
{
    int screen_number;
    connection = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "floor: cannot connect to $DISPLAY\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    /* Steps from the first screen to the one the display string selected. */
    for (; screen_number > 0; screen_number--)
        xcb_screen_next(&it);
    root = it.data->root;
    width = (int16_t)it.data->width_in_pixels;
    height = (int16_t)it.data->height_in_pixels;
    keycode = keycode_of_a(connection);
    /* Waits for XTest's opcode now, so the first event doesn't pay for that round trip. */
    xcb_get_extension_data(connection, &xcb_test_id);
    struct sender sender = {key, move, NULL, NULL};
    int status = run_worker(&sender);
    /* The reply comes only after the server has handled the earlier requests, so no event is still
       pending at the disconnect. */
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
    xcb_disconnect(connection);
    return status;
}
