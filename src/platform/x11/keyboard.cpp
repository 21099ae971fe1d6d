// Key codes to keycodes on the core keymap.
#include "platform/x11/keyboard.h"

#include <xcb/xproto.h>

#include <algorithm>

#include "platform/x11/key_table.h"

namespace glimwerk::x11 {
namespace {

constexpr std::uint8_t core_map_tag = 0;

}  // namespace

Keyboard::Keyboard(xcb_keycode_t min_keycode, xcb_keycode_t max_keycode)
    : min_keycode_(min_keycode), max_keycode_(max_keycode)
{
    own_changes_.reserve(32);
}

void Keyboard::add_fetch(RequestList& out, std::vector<std::uint8_t>& tags) const
{
    xcb_get_keyboard_mapping_request_t r{};
    r.major_opcode = XCB_GET_KEYBOARD_MAPPING;
    r.first_keycode = min_keycode_;
    r.count = static_cast<std::uint8_t>(max_keycode_ - min_keycode_ + 1);
    r.length = request_units(sizeof r, 0);
    out.add(r);
    tags.push_back(core_map_tag);
}

void Keyboard::on_reply(std::uint8_t, Bytes reply)
{
    ByteReader in(reply);
    const std::uint8_t type = in.u8();
    const std::uint8_t columns = in.u8();
    in.skip(2);
    const std::uint32_t units = in.u32();
    in.skip(24);
    const std::size_t keycodes = std::size_t{max_keycode_} - min_keycode_ + 1;
    if (!in.ok() || type != 1 || columns == 0 || units != keycodes * columns ||
        in.left() != std::size_t{units} * 4) {
        fetched_ = true;
        return;
    }
    columns_ = columns;
    keysyms_.resize(std::size_t{units});
    for (auto& keysym : keysyms_)
        keysym = in.u32();
    keycode_of_code_.fill(0);
    for (std::uint16_t code = 0; code < keycode_of_code_.size(); ++code) {
        const std::uint32_t wanted = keysym_of_code[code];
        if (wanted == no_keysym)
            continue;
        for (std::size_t k = 0; k < keycodes; ++k)
            if (keysyms_[k * columns_] == wanted) {
                keycode_of_code_[code] = static_cast<xcb_keycode_t>(min_keycode_ + k);
                break;
            }
    }
    fetched_ = true;
}

void Keyboard::add_bindings(RequestList& out)
{
    if (columns_ == 0)
        return;
    const std::size_t keycodes = std::size_t{max_keycode_} - min_keycode_ + 1;
    std::size_t next_spare = 0;
    for (std::uint16_t code = 0; code < keycode_of_code_.size(); ++code) {
        if (!sent_by_scripts(code) || keysym_of_code[code] == no_keysym || keycode_of_code_[code] != 0)
            continue;
        const std::uint32_t keysym = keysym_of_code[code];
        // The same keysym may stand for two codes (Print).
        bool done = false;
        for (std::uint16_t other = 0; other < code && !done; ++other)
            if (keysym_of_code[other] == keysym && keycode_of_code_[other] != 0) {
                keycode_of_code_[code] = keycode_of_code_[other];
                done = true;
            }
        for (; !done && next_spare < keycodes; ++next_spare) {
            const auto first = keysyms_.begin() + static_cast<std::ptrdiff_t>(next_spare * columns_);
            if (std::any_of(first, first + columns_, [](std::uint32_t k) { return k != 0; }))
                continue;
            const auto keycode = static_cast<xcb_keycode_t>(min_keycode_ + next_spare);
            add_bind_keysym(out, keycode, keysym, 2);
            std::fill(first, first + columns_, keysym);
            keycode_of_code_[code] = keycode;
            own_changes_.push_back(keycode);
            done = true;
        }
    }
}

void Keyboard::on_mapping_notify(Bytes event)
{
    ByteReader in(event);
    in.skip(4);
    const std::uint8_t request = in.u8();
    const std::uint8_t first = in.u8();
    const std::uint8_t count = in.u8();
    if (!in.ok() || request != XCB_MAPPING_KEYBOARD)
        return;
    const auto own = std::find(own_changes_.begin(), own_changes_.end(), first);
    if (count == 1 && own != own_changes_.end()) {
        own_changes_.erase(own);
        return;
    }
    stale_ = true;
}

xcb_keycode_t Keyboard::keycode_for(std::uint16_t code) const
{
    return code < keycode_of_code_.size() ? keycode_of_code_[code] : 0;
}

void Keyboard::key(std::uint16_t code, bool up, RequestList& out)
{
    if (code >= held_.size())
        return;
    xcb_keycode_t keycode = keycode_for(code);
    if (up) {
        if (held_[code] != 0)
            keycode = held_[code];
        held_[code] = 0;
    } else if (keycode != 0) {
        held_[code] = keycode;
    }
    if (keycode != 0)
        add_fake_input(out, xtest_opcode_, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, keycode, XCB_NONE, 0, 0);
}

void Keyboard::text(std::uint16_t, bool, RequestList&) {}

}  // namespace glimwerk::x11
