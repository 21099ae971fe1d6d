/* The limit's connection to the X server in $DISPLAY, made by the backend's
 * own bounded set-up (bench/x11/limit_connect.cpp), so that the limit writes
 * on the same kind of socket as the module does. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct limit_display {
    int fd; /* connected, non-blocking; the set-up is done */
    uint32_t root;
    uint16_t width, height;
    uint8_t min_keycode, max_keycode;
};

/* 0 on success; else -1, with the reason printed to stderr. */
int limit_connect(struct limit_display* display);

#ifdef __cplusplus
}
#endif
