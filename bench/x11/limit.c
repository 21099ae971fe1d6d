/* The limit: the least a library that injects each event at once can do.
 * It connects by itself (the backend's own set-up, limit_connect.cpp), asks
 * for XTest's opcode once, and then writes every XTest FakeInput request
 * with one send() of its own, with nothing else on the way: no library, no
 * buffer, no lock, no bookkeeping.
 *
 * Text: each character is pressed on the key that carries it, with Shift
 * held when it sits at the second level, one send() per request, as type()
 * presses it. A character the keymap lacks is pressed on a keycode that
 * carries nothing, the cost of an event on a keycode bound for it, without
 * changing the keymap under the other senders of the benchmark: the
 * bindings are what type() must do on top. Loading a text also clears the
 * spare keycodes that other senders bound to its characters, so that each
 * typist starts from the keymap the server started with. */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <xkbcommon/xkbcommon.h>

#include "limit_connect.h"
#include "worker.h"

enum {
    fake_input_size = 36,
    key_press = 2,
    key_release = 3,
    motion_notify = 6,
    shift_l = 0xffe1,
    return_keysym = 0xff0d,
    tab_keysym = 0xff09,
};

static struct limit_display display;
static uint8_t xtest_opcode;
static uint8_t keycode_a, keycode_shift, keycode_empty;
static uint32_t sequence; /* requests written */

/* The hot path: one request, one send(). A full socket means the server has
 * not caught up yet: wait for room and send it again (a send this small goes
 * whole or not at all). */
static void send_request(const uint8_t* request, size_t size)
{
    for (;;) {
        ssize_t n = send(display.fd, request, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == (ssize_t)size)
            break;
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
            fprintf(stderr, "limit: send failed\n");
            exit(1);
        }
        struct pollfd p = {display.fd, POLLOUT, 0};
        poll(&p, 1, -1);
    }
    sequence++;
}

static void fake_input(uint8_t type, uint8_t detail, uint32_t root, int16_t x, int16_t y)
{
    uint8_t r[fake_input_size] = {xtest_opcode, 2 /* FakeInput */, fake_input_size / 4, 0, type, detail};
    memcpy(r + 12, &root, 4);
    memcpy(r + 24, &x, 2);
    memcpy(r + 26, &y, 2);
    send_request(r, sizeof r);
}

/* ---- the set-up's round trips ---- */

static void read_exactly(uint8_t* into, size_t size)
{
    while (size > 0) {
        struct pollfd p = {display.fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) {
            fprintf(stderr, "limit: the server did not answer\n");
            exit(1);
        }
        ssize_t n = recv(display.fd, into, size, 0);
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            fprintf(stderr, "limit: the connection closed\n");
            exit(1);
        }
        if (n > 0) {
            into += n;
            size -= (size_t)n;
        }
    }
}

/* Writes `request` and returns its reply (the caller frees it); events on
 * the way (MappingNotify from the other senders) are skipped. */
static uint8_t* round_trip(const uint8_t* request, size_t size)
{
    send_request(request, size);
    for (;;) {
        uint8_t header[32];
        read_exactly(header, sizeof header);
        uint32_t units = 0;
        if (header[0] == 1 || (header[0] & 0x7f) == 35)
            memcpy(&units, header + 4, 4);
        uint8_t* packet = malloc(32 + (size_t)units * 4);
        memcpy(packet, header, 32);
        read_exactly(packet + 32, (size_t)units * 4);
        uint16_t of;
        memcpy(&of, packet + 2, 2);
        if (header[0] == 0 && of == (uint16_t)sequence) {
            fprintf(stderr, "limit: the server refused request %u (error %u)\n", request[0], header[1]);
            exit(1);
        }
        if (header[0] == 1 && of == (uint16_t)sequence)
            return packet;
        free(packet);
    }
}

static uint8_t query_extension(const char* name)
{
    uint8_t r[32] = {98 /* QueryExtension */, 0};
    uint16_t length = (uint16_t)strlen(name), units = (uint16_t)(2 + (length + 3) / 4);
    memcpy(r + 2, &units, 2);
    memcpy(r + 4, &length, 2);
    memcpy(r + 8, name, length);
    uint8_t* reply = round_trip(r, (size_t)units * 4);
    uint8_t opcode = reply[8] ? reply[9] : 0;
    free(reply);
    return opcode;
}

/* The core keymap: per keycode from min_keycode, `columns` keysyms. */
static uint32_t* keymap;
static int columns, keycodes;

static void fetch_keymap(void)
{
    keycodes = display.max_keycode - display.min_keycode + 1;
    uint8_t r[8] = {101 /* GetKeyboardMapping */, 0, 2, 0, display.min_keycode, (uint8_t)keycodes};
    free(keymap);
    uint8_t* reply = round_trip(r, sizeof r);
    columns = reply[1];
    keymap = malloc((size_t)keycodes * (size_t)columns * 4);
    memcpy(keymap, reply + 32, (size_t)keycodes * (size_t)columns * 4);
    free(reply);
    keycode_a = keycode_shift = keycode_empty = 0;
    for (int k = keycodes - 1; k >= 0; k--) {
        const uint32_t* syms = keymap + k * columns;
        int empty = 1;
        for (int c = 0; c < columns; c++)
            empty = empty && syms[c] == 0;
        if (syms[0] == 'a')
            keycode_a = (uint8_t)(display.min_keycode + k);
        if (syms[0] == shift_l)
            keycode_shift = (uint8_t)(display.min_keycode + k);
        if (empty)
            keycode_empty = (uint8_t)(display.min_keycode + k);
    }
}

/* ---- the senders ---- */

static void key(int press) { fake_input(press ? key_press : key_release, keycode_a, 0, 0, 0); }

static void move(unsigned i)
{
    fake_input(motion_notify, 0, display.root, (int16_t)(display.width / (4 - 2 * i)),
               (int16_t)(display.height / (4 - 2 * i)));
}

/* A keysym of a character beyond ASCII: not ASCII, not a function key. */
static int beyond_ascii(uint32_t keysym) { return keysym >= 0x80 && (keysym < 0xff00 || keysym > 0xffff); }

/* Gives the keycodes that carry nothing but keysyms of the text's
 * characters beyond ASCII (those a typist bound for the text) back their
 * emptiness. */
static void clear_bindings(const uint32_t* keysyms, size_t count)
{
    for (int k = 0; k < keycodes; k++) {
        const uint32_t* syms = keymap + k * columns;
        int bound = 0, other = 0;
        for (int c = 0; c < columns; c++) {
            int listed = 0;
            for (size_t i = 0; i < count && !listed; i++)
                listed = syms[c] == keysyms[i] && beyond_ascii(keysyms[i]);
            bound = bound || listed;
            other = other || (syms[c] != 0 && !listed);
        }
        if (!bound || other)
            continue;
        /* ChangeKeyboardMapping: one keycode, one column, NoSymbol. */
        uint8_t r[12] = {100, 1, 3, 0, (uint8_t)(display.min_keycode + k), 1};
        send_request(r, sizeof r);
    }
    static const uint8_t get_input_focus[4] = {43, 0, 1, 0};
    free(round_trip(get_input_focus, sizeof get_input_focus));
}

/* A character's key, and whether Shift is held for it. */
struct press {
    uint8_t keycode;
    uint8_t shift;
};
static struct press* text;
static size_t text_length;

/* The lowest level that has the keysym wins, as type() chooses: "<" has a
 * key of its own beside the Shift level of ",". */
static struct press place(uint32_t keysym)
{
    for (int c = 0; c < 2 && c < columns; c++)
        for (int k = 0; k < keycodes; k++)
            if (keymap[k * columns + c] == keysym)
                return (struct press){(uint8_t)(display.min_keycode + k), (uint8_t)c};
    return (struct press){keycode_empty, 0};
}

/* Decodes the file's UTF-8 (it is valid: the benchmark wrote it) into the
 * presses, and prints how many events typing it makes. */
static int load_text(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return -1;
    static char bytes[1 << 20];
    size_t size = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    uint32_t* keysyms = malloc(size * sizeof *keysyms);
    size_t count = 0;
    for (size_t i = 0; i < size;) {
        unsigned char lead = (unsigned char)bytes[i];
        int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        uint32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; k++)
            c = (c << 6) | ((unsigned char)bytes[i + k] & 0x3f);
        i += (size_t)length;
        if (c == '\r' && i < size && bytes[i] == '\n')
            i++;
        keysyms[count++] = c == '\n' || c == '\r' ? return_keysym
                           : c == '\t'            ? tab_keysym
                                                  : xkb_utf32_to_keysym(c);
    }
    fetch_keymap();
    clear_bindings(keysyms, count);
    fetch_keymap();
    free(text);
    text = malloc(count * sizeof *text);
    text_length = 0;
    unsigned long events = 0;
    for (size_t i = 0; i < count; i++) {
        struct press p = place(keysyms[i]);
        text[text_length++] = p;
        events += p.shift ? 4 : 2;
    }
    free(keysyms);
    printf("events %lu\n", events);
    return 0;
}

static void type_text(void)
{
    for (size_t i = 0; i < text_length; i++) {
        const struct press p = text[i];
        if (p.shift)
            fake_input(key_press, keycode_shift, 0, 0, 0);
        fake_input(key_press, p.keycode, 0, 0, 0);
        fake_input(key_release, p.keycode, 0, 0, 0);
        if (p.shift)
            fake_input(key_release, keycode_shift, 0, 0, 0);
    }
}

int main(void)
{
    if (limit_connect(&display) != 0)
        return 1;
    xtest_opcode = query_extension("XTEST");
    if (xtest_opcode == 0) {
        fprintf(stderr, "limit: the server has no XTEST\n");
        return 1;
    }
    fetch_keymap();
    struct sender sender = {key, move, load_text, type_text};
    int status = run_worker(&sender);
    /* The server takes in everything sent before the connection closes. */
    static const uint8_t get_input_focus[4] = {43, 0, 1, 0};
    free(round_trip(get_input_focus, sizeof get_input_focus));
    return status;
}
