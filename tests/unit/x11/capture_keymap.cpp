// Test tool: asks the X server on $DISPLAY for its keymap with the backend's
// own request encoders and writes each reply packet, exactly as received,
// into a file of DIR, for the keyboard model's unit tests.
//
//   capture_keymap DIR [--lock-group N]
//
// --lock-group locks group N (0..3) first and also keeps the StateNotify
// event that the change sends.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/x11/xkb_protocol.h"
#include "platform/x11/xkb_requests.h"

namespace {

using glimwerk::x11::get_keyboard_mapping;

// Ends the process with status 1 from any depth. std::exit does not unwind the stack, so callers
// do not clean up first, and code after a call may rely on the checked condition.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "capture_keymap: %s\n", what);
    std::exit(1);
}

void write_file(const std::string& path, const void* data, std::size_t size)
{
    // The close is part of the check because buffered bytes may reach the disk only then, and a
    // full disk can show up there first. With an item size of 1, fwrite returns the number of
    // bytes written.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        fail(("cannot write " + path).c_str());
}

// Sends bytes made by the backend's encoders unchanged.
unsigned int send_raw(xcb_connection_t* c, std::span<const std::uint8_t> request, bool has_reply)
{
    iovec parts[3] = {};  // libxcb uses the two before the request itself
    parts[2].iov_base = const_cast<std::uint8_t*>(request.data());
    parts[2].iov_len = request.size();
    xcb_protocol_request_t info = {};
    info.count = 1;
    info.isvoid = has_reply ? 0 : 1;
    // The raw flag keeps libxcb from filling in the opcode and length, so the encoder's own header
    // reaches the server. The checked flag keeps the error of a request without a reply for
    // check_void, instead of queueing it as an event.
    return xcb_send_request(c, XCB_REQUEST_RAW | (has_reply ? 0 : XCB_REQUEST_CHECKED), parts + 2, &info);
}

// The whole reply packet: the 32-byte header and length * 4 bytes more.
void capture(xcb_connection_t* c, std::span<const std::uint8_t> request, const std::string& path)
{
    const unsigned int sequence = send_raw(c, request, true);
    xcb_generic_error_t* error = nullptr;
    auto* reply = static_cast<std::uint8_t*>(xcb_wait_for_reply(c, sequence, &error));
    // The reply is null both when the server answers with an error and when the connection is
    // lost.
    if (reply == nullptr)
        fail(("no reply for " + path).c_str());
    // The length at offset 4 counts 4-byte units beyond the header: a value of 2 means a packet of
    // 32 + 8 = 40 bytes.
    std::uint32_t length;
    std::memcpy(&length, reply + 4, 4);
    write_file(path, reply, 32 + std::size_t{4} * length);
    std::free(reply);
}

// Waits until the server has handled the request, so the steps after it can rely on its effect. It
// works only for requests sent with the checked flag.
void check_void(xcb_connection_t* c, unsigned int sequence, const char* what)
{
    xcb_generic_error_t* error = xcb_request_check(c, xcb_void_cookie_t{sequence});
    if (error != nullptr)
        fail(what);
}

void lock_group(xcb_connection_t* c, std::uint8_t major, std::uint8_t first_event, int group,
                const std::string& dir)
{
    // The events must be selected before the group changes, or the notification for the change
    // would not be sent to this client.
    check_void(c, send_raw(c, glimwerk::x11::xkb_select_events(major), false), "SelectEvents refused");
    // The bytes not named here are zero, so no modifier is locked or latched along with the group.
    // The length field counts 4-byte units, 16 / 4 = 4.
    std::uint8_t request[16] = {major, glimwerk::x11::xkb::latch_lock_state};
    const std::uint16_t length = sizeof request / 4;
    const std::uint16_t core_keyboard = glimwerk::x11::xkb::use_core_keyboard;
    std::memcpy(request + 2, &length, 2);
    std::memcpy(request + 4, &core_keyboard, 2);
    request[8] = 1;  // lock the group
    request[9] = static_cast<std::uint8_t>(group);
    check_void(c, send_raw(c, request, false), "LatchLockState refused");
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
        // The mask removes the bit that marks events sent by another client. XKB events share one
        // event code, and the second byte tells which kind it is.
        const bool state_notify =
            (bytes[0] & 0x7f) == first_event && bytes[1] == glimwerk::x11::xkb::state_notify;
        if (state_notify)
            write_file(dir + "/xkb_state_notify.bin", bytes, 32);
        std::free(event);
        if (state_notify)
            return;
    }
    // Reached only when xcb_wait_for_event returns null, which it does on a connection error.
    fail("the connection closed before StateNotify came");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--lock-group") == 0))
        fail("usage: capture_keymap DIR [--lock-group N]");
    const std::string dir = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the error state is tested and
    // not the pointer.
    if (xcb_connection_has_error(c))
        fail("cannot connect to $DISPLAY");

    const char name[] = "XKEYBOARD";
    xcb_query_extension_reply_t* xkb =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    if (xkb == nullptr || !xkb->present)
        fail("the server has no XKB");
    const std::uint8_t major = xkb->major_opcode;
    const std::uint8_t first_event = xkb->first_event;
    std::free(xkb);

    // This has to come before the other XKB requests: the server refuses them until the client has
    // announced its version.
    capture(c, glimwerk::x11::xkb_use_extension(major), dir + "/xkb_use_extension.bin");
    // Done before the captures below, so the saved state reply shows the locked group.
    if (argc == 4)
        lock_group(c, major, first_event, std::atoi(argv[3]), dir);
    capture(c, glimwerk::x11::xkb_get_map(major), dir + "/xkb_get_map.bin");
    capture(c, glimwerk::x11::xkb_get_names(major), dir + "/xkb_get_names.bin");
    capture(c, glimwerk::x11::xkb_get_state(major), dir + "/xkb_get_state.bin");

    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 give 248. The protocol has no keycodes below 8, so the
    // count fits in a byte.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    capture(c, get_keyboard_mapping(setup->min_keycode, count), dir + "/core_keyboard_mapping.bin");
    capture(c, glimwerk::x11::get_modifier_mapping(), dir + "/core_modifier_mapping.bin");
    xcb_disconnect(c);
    return 0;
}
