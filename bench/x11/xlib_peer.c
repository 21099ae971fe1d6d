/* The Xlib peer: XTestFakeKeyEvent / XTestFakeMotionEvent + XFlush per event. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>

#include "worker.h"

/* Connects once, looks up the keycode and screen size before any timing starts, and lets
   run_worker() drive key() and move(), which find the connection in these variables because the
   callbacks take no context. */
static Display* display;
static KeyCode keycode;
static int width, height;

static void key(int press)
{
    XTestFakeKeyEvent(display, keycode, press, CurrentTime);
    XFlush(display);
}

static void move(unsigned i)
{
    /* The divisor is 4 for i = 0 and 2 for i = 1: on a 1920x1080 screen, (480, 270) and (960,
       540). */
    XTestFakeMotionEvent(display, DefaultScreen(display), width / (int)(4 - 2 * i), height / (int)(4 - 2 * i),
                         CurrentTime);
    XFlush(display);
}

int main(void)
{
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xlib_peer: cannot open $DISPLAY\n");
        return 1;
    }
    keycode = XKeysymToKeycode(display, 'a');
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return 1;
    struct sender sender = {key, move, NULL, NULL};
    int status = run_worker(&sender);
    /* Waits until the server has processed what was sent before the connection closes. */
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
