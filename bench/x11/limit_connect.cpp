// The set-up half of the limit: the backend's connect_display(), then only
// what the C loop needs of the answer.
#include "limit_connect.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/connect_display.h"

int limit_connect(struct limit_display* display)
{
    using namespace glimwerk::x11;
    OpenedDisplay opened = connect_display(std::getenv("DISPLAY"), Clock::now() + std::chrono::seconds(5));
    if (!opened.ok()) {
        std::fprintf(stderr, "limit: %s\n", opened.message.c_str());
        return -1;
    }
    const Screen& screen = opened.setup.screens[opened.screen];
    display->root = screen.root;
    display->width = screen.width;
    display->height = screen.height;
    display->min_keycode = opened.setup.min_keycode;
    display->max_keycode = opened.setup.max_keycode;
    display->fd = opened.socket.release();
    return 0;
}
