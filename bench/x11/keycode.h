/* The keycode whose first keysym is "a", the key every sender presses. */
#pragma once

#include <stdlib.h>
#include <xcb/xcb.h>

static inline xcb_keycode_t keycode_of_a(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    /* Both ends count: keycodes 8 to 255 make 248, which still fits the byte. */
    uint8_t first = setup->min_keycode, count = (uint8_t)(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), NULL);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        /* Each keycode owns a run of keysyms_per_keycode entries and only its first is tested. The
           lowest match wins; 0, never a valid X keycode, means none or no reply. */
        for (int i = 0; i < count && !found; i++)
            if (syms[i * map->keysyms_per_keycode] == 'a')
                found = (xcb_keycode_t)(first + i);
        free(map);
    }
    return found;
}
