// Encoding requests and decoding fixed-size replies.
#include "platform/x11/requests.h"

#include <xcb/randr.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <algorithm>

namespace glimwerk::x11 {
namespace {

// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
constexpr std::size_t padded(std::size_t size) { return (size + 3) / 4 * 4; }

// Padding bytes included: they go onto the wire.
template <typename T> T blank()
{
    T value;
    std::memset(&value, 0, sizeof value);
    return value;
}

// The result points into `value`, so it must be used while that object lives.
template <typename T> Bytes as_bytes(const T& value)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
}

}  // namespace

// Each part is padded by itself, just as add() lays them out, so the length sent matches the bytes
// written.
std::uint16_t request_units(std::size_t fixed, std::size_t tail)
{
    return static_cast<std::uint16_t>((padded(fixed) + padded(tail)) / 4);
}

void RequestList::put(Bytes part)
{
    if (!spilled() && size_ + part.size() > inline_.size()) {
        spill_.reserve(2 * (size_ + part.size()));
        spill_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
    }
    if (spilled())
        spill_.insert(spill_.end(), part.begin(), part.end());
    else
        std::copy(part.begin(), part.end(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += part.size();
}

void RequestList::add(Bytes fixed, Bytes tail)
{
    // A part needs at most three bytes of padding: a 5-byte name gets 3, a part of 8 bytes none.
    static constexpr std::array<std::uint8_t, 3> zeros{};
    put(fixed);
    put(Bytes(zeros).first(padded(fixed.size()) - fixed.size()));
    put(tail);
    put(Bytes(zeros).first(padded(tail.size()) - tail.size()));
    ++count_;
}

void RequestList::append(const RequestList& other)
{
    // The other list holds whole requests, already padded, so its bytes join on without any more
    // zeros.
    put(other.bytes());
    count_ += other.count_;
}

void RequestList::clear()
{
    // An empty spill_ is what makes spilled() false, so the next requests go inline again; the
    // vector keeps its memory.
    spill_.clear();
    size_ = 0;
    count_ = 0;
}

void add_query_extension(RequestList& out, std::string_view name)
{
    auto r = blank<xcb_query_extension_request_t>();
    r.major_opcode = XCB_QUERY_EXTENSION;
    // The length without padding, so the server can tell the name from the zeros: "XTEST" gives 5
    // here, and 8 + 8 bytes or 4 units below.
    r.name_len = static_cast<std::uint16_t>(name.size());
    r.length = request_units(sizeof r, name.size());
    out.add(r, Bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

void add_get_input_focus(RequestList& out)
{
    auto r = blank<xcb_get_input_focus_request_t>();
    r.major_opcode = XCB_GET_INPUT_FOCUS;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

void add_query_pointer(RequestList& out, xcb_window_t window)
{
    auto r = blank<xcb_query_pointer_request_t>();
    r.major_opcode = XCB_QUERY_POINTER;
    r.window = window;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

void add_warp_pointer(RequestList& out, xcb_window_t root, std::int16_t x, std::int16_t y)
{
    auto r = blank<xcb_warp_pointer_request_t>();
    r.major_opcode = XCB_WARP_POINTER;
    // With no source window the move does not depend on where the pointer is, so the source
    // rectangle can stay zero.
    r.src_window = XCB_NONE;
    r.dst_window = root;
    r.dst_x = x;
    r.dst_y = y;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

void add_select_events(RequestList& out, xcb_window_t window, std::uint32_t event_mask)
{
    auto r = blank<xcb_change_window_attributes_request_t>();
    r.major_opcode = XCB_CHANGE_WINDOW_ATTRIBUTES;
    r.window = window;
    r.value_mask = XCB_CW_EVENT_MASK;
    r.length = request_units(sizeof r, sizeof event_mask);
    // The mask replaces the events this connection chose on the window before, so event_mask must
    // name every one wanted.
    out.add(r, as_bytes(event_mask));
}

void add_bind_keysym(RequestList& out, xcb_keycode_t keycode, std::uint32_t keysym, std::uint8_t columns)
{
    std::array<std::uint32_t, 8> keysyms{};
    // Keeps the fill inside the array and sends at least one keysym: 0 becomes 1, 12 becomes 8.
    columns = std::clamp<std::uint8_t>(columns, 1, keysyms.size());
    std::fill_n(keysyms.begin(), columns, keysym);
    auto r = blank<xcb_change_keyboard_mapping_request_t>();
    r.major_opcode = XCB_CHANGE_KEYBOARD_MAPPING;
    r.keycode_count = 1;
    r.first_keycode = keycode;
    r.keysyms_per_keycode = columns;
    r.length = request_units(sizeof r, columns * sizeof(std::uint32_t));
    out.add(r, Bytes(reinterpret_cast<const std::uint8_t*>(keysyms.data()), columns * sizeof(std::uint32_t)));
}

void add_fake_input(RequestList& out, std::uint8_t xtest_opcode, std::uint8_t type, std::uint8_t detail,
                    xcb_window_t root, std::int16_t x, std::int16_t y)
{
    auto r = blank<xcb_test_fake_input_request_t>();
    // The server hands out an extension's major opcode at run time, so the caller passes the one
    // from the QueryExtension reply; the minor opcode is fixed.
    r.major_opcode = xtest_opcode;
    r.minor_opcode = XCB_TEST_FAKE_INPUT;
    r.length = request_units(sizeof r, 0);
    r.type = type;
    r.detail = detail;
    // Here the time is a delay before the event, and CurrentTime is 0: no delay.
    r.time = XCB_CURRENT_TIME;
    r.root = root;
    r.rootX = x;
    r.rootY = y;
    out.add(r);
}

void add_randr_query_version(RequestList& out, std::uint8_t randr_opcode)
{
    auto r = blank<xcb_randr_query_version_request_t>();
    r.major_opcode = randr_opcode;
    r.minor_opcode = XCB_RANDR_QUERY_VERSION;
    // 1.5 is the first version with GetMonitors; parse_randr_version() turns it into 105.
    r.major_version = 1;
    r.minor_version = 5;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

void add_randr_select_input(RequestList& out, std::uint8_t randr_opcode, xcb_window_t window)
{
    auto r = blank<xcb_randr_select_input_request_t>();
    r.major_opcode = randr_opcode;
    r.minor_opcode = XCB_RANDR_SELECT_INPUT;
    r.window = window;
    r.enable = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

void add_randr_get_monitors(RequestList& out, std::uint8_t randr_opcode, xcb_window_t window)
{
    auto r = blank<xcb_randr_get_monitors_request_t>();
    r.major_opcode = randr_opcode;
    r.minor_opcode = XCB_RANDR_GET_MONITORS;
    r.window = window;
    r.get_active = 1;
    r.length = request_units(sizeof r, 0);
    out.add(r);
}

std::uint8_t packet_type(Bytes packet) { return packet.empty() ? 0xff : packet[0]; }

std::uint16_t packet_sequence(Bytes packet)
{
    std::uint16_t sequence = 0;
    // A packet under 4 bytes gives 0.
    if (packet.size() >= 4)
        std::memcpy(&sequence, packet.data() + 2, sizeof sequence);
    return sequence;
}

std::optional<Extension> parse_query_extension(Bytes reply)
{
    ByteReader in(reply);
    in.skip(8);
    const std::uint8_t present = in.u8();
    const std::uint8_t major = in.u8();
    const std::uint8_t first_event = in.u8();
    // An absent extension still gets a well-formed reply, with present 0 and no opcode to use.
    if (!in.ok() || packet_type(reply) != 1 || !present)
        return std::nullopt;
    return Extension{major, first_event};
}

std::optional<PointerPlace> parse_query_pointer(Bytes reply)
{
    ByteReader in(reply);
    in.skip(1);
    const bool same_screen = in.u8() != 0;
    in.skip(14);  // sequence, length, root, child
    // Offset 16, the place relative to the root; signed, so 65535 reads as -1.
    const auto x = static_cast<std::int16_t>(in.u16());
    const auto y = static_cast<std::int16_t>(in.u16());
    if (!in.ok() || packet_type(reply) != 1)
        return std::nullopt;
    // A pointer on another screen is still an answer, so on_screen must be checked before x and y
    // are used.
    return PointerPlace{same_screen, x, y};
}

std::optional<int> parse_randr_version(Bytes reply)
{
    ByteReader in(reply);
    in.skip(8);
    const std::uint32_t major = in.u32();
    const std::uint32_t minor = in.u32();
    // A minor above 99 would run into the major: 1.100 would give 200, the same as 2.0.
    if (!in.ok() || packet_type(reply) != 1 || major > 100 || minor > 99)
        return std::nullopt;
    return static_cast<int>(major * 100 + minor);
}

}  // namespace glimwerk::x11
