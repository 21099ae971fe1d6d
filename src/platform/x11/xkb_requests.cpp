// Encodes the keymap requests in the client's own byte order, each padded to
// whole four-byte units as its length field counts them.
#include "platform/x11/xkb_requests.h"

#include <xcb/xproto.h>

#include <cstring>

#include "platform/x11/xkb_protocol.h"

namespace glimwerk::x11 {
namespace {

// Fills a request from its start; the length field is set from the size.
template <std::size_t size> class RequestWriter {
    static_assert(size % 4 == 0 && size / 4 <= UINT16_MAX);

  public:
    RequestWriter(std::uint8_t major, std::uint8_t minor)
    {
        u8(major);
        u8(minor);
        u16(size / 4);
    }
    RequestWriter& u8(std::uint8_t value) { return put(value); }
    RequestWriter& u16(std::uint16_t value) { return put(value); }
    RequestWriter& u32(std::uint32_t value) { return put(value); }
    // The rest stays zero: padding and unused fields.
    std::array<std::uint8_t, size> done() const { return bytes_; }

  private:
    template <typename T> RequestWriter& put(T value)
    {
        std::memcpy(bytes_.data() + offset_, &value, sizeof value);
        offset_ += sizeof value;
        return *this;
    }
    std::array<std::uint8_t, size> bytes_{};
    std::size_t offset_ = 0;
};

constexpr std::uint16_t core_keyboard = xkb::use_core_keyboard;

}  // namespace

std::array<std::uint8_t, 8> xkb_use_extension(std::uint8_t xkb_major)
{
    return RequestWriter<8>(xkb_major, xkb::use_extension).u16(1).u16(0).done();
}

std::array<std::uint8_t, 20> xkb_select_events(std::uint8_t xkb_major)
{
    constexpr std::uint16_t whole = xkb::new_keyboard_notify_mask | xkb::map_notify_mask;
    constexpr std::uint16_t events = whole | xkb::state_notify_mask;
    constexpr std::uint16_t state_parts = xkb::modifier_latch | xkb::modifier_lock | xkb::group_state |
                                          xkb::group_base | xkb::group_latch | xkb::group_lock;
    return RequestWriter<20>(xkb_major, xkb::select_events)
        .u16(core_keyboard)
        .u16(events)  // affected
        .u16(0)       // cleared
        .u16(whole)   // selected with every detail
        .u16(xkb::all_map_parts)
        .u16(xkb::all_map_parts)
        .u16(state_parts)  // StateNotify: the details affected, and selected
        .u16(state_parts)
        .done();
}

std::array<std::uint8_t, 28> xkb_get_map(std::uint8_t xkb_major)
{
    constexpr std::uint16_t parts = xkb::key_types | xkb::key_syms | xkb::modifier_map;
    // With the parts asked for in full, the ranges of the partial fields
    // that follow are not looked at.
    return RequestWriter<28>(xkb_major, xkb::get_map).u16(core_keyboard).u16(parts).done();
}

std::array<std::uint8_t, 12> xkb_get_names(std::uint8_t xkb_major)
{
    return RequestWriter<12>(xkb_major, xkb::get_names).u16(core_keyboard).u16(0).u32(xkb::key_names).done();
}

std::array<std::uint8_t, 8> xkb_get_state(std::uint8_t xkb_major)
{
    return RequestWriter<8>(xkb_major, xkb::get_state).u16(core_keyboard).done();
}

std::array<std::uint8_t, 8> get_keyboard_mapping(std::uint8_t first, std::uint8_t count)
{
    return RequestWriter<8>(XCB_GET_KEYBOARD_MAPPING, 0).u8(first).u8(count).done();
}

std::array<std::uint8_t, 4> get_modifier_mapping()
{
    return RequestWriter<4>(XCB_GET_MODIFIER_MAPPING, 0).done();
}

std::array<std::uint8_t, 16> change_keyboard_mapping(std::uint8_t keycode, Keysym keysym, Keysym shifted)
{
    constexpr std::uint8_t keycodes = 1;
    constexpr std::uint8_t columns = 2;
    return RequestWriter<16>(XCB_CHANGE_KEYBOARD_MAPPING, keycodes)
        .u8(keycode)
        .u8(columns)
        .u16(0)
        .u32(keysym)
        .u32(shifted != 0 ? shifted : keysym)
        .done();
}

}  // namespace glimwerk::x11
