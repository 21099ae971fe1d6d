// The core, XTest and RandR requests the backend sends, encoded as bytes
// into a list of whole requests, and the few fixed-size replies it reads.
// Pure: the layouts come from libxcb's protocol headers; nothing here talks
// to a server.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/x11/bytes.h"

namespace glimwerk::x11 {

// Whole requests one after another, and how many. The first bytes stay in
// the object itself, so the common small batch costs no allocation; a
// longer one moves to the heap.
class RequestList {
  public:
    static constexpr std::size_t inline_capacity = 512;

    // Appends one request: `fixed` (a request struct whose length field is
    // already set), then `tail`, then zero bytes up to a multiple of four.
    void add(Bytes fixed, Bytes tail = {});
    template <typename Request> void add(const Request& request, Bytes tail = {})
    {
        // The usual request, an event of a few dozen bytes with nothing to
        // pad, is copied in place: its size is known here.
        if constexpr (sizeof request % 4 == 0) {
            if (tail.empty() && !spilled() && size_ + sizeof request <= inline_capacity) {
                std::memcpy(inline_.data() + size_, &request, sizeof request);
                size_ += sizeof request;
                ++count_;
                return;
            }
        }
        add(Bytes(reinterpret_cast<const std::uint8_t*>(&request), sizeof request), tail);
    }
    void append(const RequestList& other);

    Bytes bytes() const { return spilled() ? Bytes(spill_) : Bytes(inline_.data(), size_); }
    std::uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();

  private:
    bool spilled() const { return !spill_.empty(); }
    void put(Bytes part);

    std::array<std::uint8_t, inline_capacity> inline_;
    std::vector<std::uint8_t> spill_;
    std::size_t size_ = 0;
    std::uint32_t count_ = 0;
};

// The request length field: 4-byte units, the fixed part and tail padded.
std::uint16_t request_units(std::size_t fixed, std::size_t tail);

// Core protocol.
void add_query_extension(RequestList& out, std::string_view name);
void add_get_input_focus(RequestList& out);
void add_query_pointer(RequestList& out, xcb_window_t window);
void add_warp_pointer(RequestList& out, xcb_window_t root, std::int16_t x, std::int16_t y);
void add_select_events(RequestList& out, xcb_window_t window, std::uint32_t event_mask);
// Binds `keysym` to `keycode` in every column the server's core map has
// (`columns`), so the key gives it whatever modifiers are held.
void add_bind_keysym(RequestList& out, xcb_keycode_t keycode, std::uint32_t keysym, std::uint8_t columns);

// XTest: one fake device event. `root` and the position count for motion
// only (XCB_NONE and 0, 0 otherwise); `detail` is the keycode, the button,
// or for motion 1 = relative, 0 = absolute.
void add_fake_input(RequestList& out, std::uint8_t xtest_opcode, std::uint8_t type, std::uint8_t detail,
                    xcb_window_t root, std::int16_t x, std::int16_t y);

// RandR.
void add_randr_query_version(RequestList& out, std::uint8_t randr_opcode);
void add_randr_select_input(RequestList& out, std::uint8_t randr_opcode, xcb_window_t window);
void add_randr_get_monitors(RequestList& out, std::uint8_t randr_opcode, xcb_window_t window);

// Fields of a reply packet's header.
std::uint8_t packet_type(Bytes packet);       // 0 error, 1 reply, else an event
std::uint16_t packet_sequence(Bytes packet);  // meaningless for KeymapNotify

struct Extension {
    std::uint8_t major_opcode;
    std::uint8_t first_event;
};
// A QueryExtension reply: the extension, or nothing when it is absent or
// the reply is malformed.
std::optional<Extension> parse_query_extension(Bytes reply);

struct PointerPlace {
    bool on_screen;  // the pointer is on the screen of the window asked about
    std::int16_t x;
    std::int16_t y;
};
std::optional<PointerPlace> parse_query_pointer(Bytes reply);

// A RandR QueryVersion reply: major * 100 + minor.
std::optional<int> parse_randr_version(Bytes reply);

}  // namespace glimwerk::x11
