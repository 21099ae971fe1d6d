// Keysym -> keycode on the live keymap, with spare keycodes bound for the
// keysyms the server's map lacks (Xvfb has no Select, Execute, F13..F15, and
// its keypad digits sit only behind NumLock).
#include "platform/x11/keymap.h"

#include <algorithm>

#include "platform/x11/key_table.h"

namespace glimwerk::x11 {
namespace {

// Columns looked at to decide that a keycode carries no keysym at all.
constexpr int columns_checked = 4;

}  // namespace

Keymap::Keymap(xcb_connection_t* connection)
    : connection_(connection), symbols_(xcb_key_symbols_alloc(connection))
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    min_keycode_ = setup->min_keycode;
    max_keycode_ = setup->max_keycode;
}

Keymap::~Keymap() { xcb_key_symbols_free(symbols_); }

void Keymap::load()
{
    if (symbols_ == nullptr)
        return;
    xcb_key_symbols_get_keysym(symbols_, min_keycode_, 0);
    for (std::uint16_t code = 0; code < cache_.size(); ++code)
        if (sent_by_scripts(code))
            keycode_for(code);
}

xcb_keycode_t Keymap::press(std::uint16_t code)
{
    const xcb_keycode_t keycode = keycode_for(code);
    if (code < held_.size())
        held_[code] = keycode;
    return keycode;
}

xcb_keycode_t Keymap::release(std::uint16_t code)
{
    if (code >= held_.size())
        return 0;
    const xcb_keycode_t keycode = held_[code] != 0 ? held_[code] : keycode_for(code);
    held_[code] = 0;
    return keycode;
}

bool Keymap::needs_server(std::uint16_t code, bool up) const
{
    if (code >= cache_.size() || symbols_ == nullptr || keysym_of_code[code] == no_keysym ||
        unreachable_[code])
        return false;
    if (up && held_[code] != 0)
        return false;
    return cache_[code] == 0;
}

xcb_keycode_t Keymap::keycode_for(std::uint16_t code)
{
    if (code >= cache_.size() || symbols_ == nullptr || unreachable_[code])
        return 0;
    xcb_keycode_t& cached = cache_[code];
    if (cached != 0)
        return cached;
    const xcb_keysym_t keysym = keysym_of_code[code];
    if (keysym == no_keysym)
        return 0;
    cached = find(keysym);
    if (cached == 0)
        cached = bind_spare(keysym);
    unreachable_[code] = cached == 0;
    return cached;
}

void Keymap::replace(xcb_key_symbols_t* fresh)
{
    xcb_key_symbols_free(symbols_);
    symbols_ = fresh;
    cache_.fill(0);
    unreachable_.fill(false);
    load();
}

// Only the first column counts: a keysym in a later one needs Shift or
// NumLock, which a press must not depend on.
xcb_keycode_t Keymap::find(xcb_keysym_t keysym) const
{
    for (int k = min_keycode_; k <= max_keycode_; ++k) {
        const auto keycode = static_cast<xcb_keycode_t>(k);
        if (xcb_key_symbols_get_keysym(symbols_, keycode, 0) == keysym)
            return keycode;
    }
    return 0;
}

// Binds `keysym` to a keycode that has none; when all are taken, to the
// oldest of our own bindings.
xcb_keycode_t Keymap::bind_spare(xcb_keysym_t keysym)
{
    xcb_keycode_t spare = 0;
    for (int k = min_keycode_; k <= max_keycode_ && spare == 0; ++k) {
        const auto keycode = static_cast<xcb_keycode_t>(k);
        if (std::find(bound_.begin(), bound_.end(), keycode) != bound_.end())
            continue;
        bool empty = true;
        for (int column = 0; column < columns_checked && empty; ++column)
            empty = xcb_key_symbols_get_keysym(symbols_, keycode, column) == XCB_NO_SYMBOL;
        if (empty)
            spare = keycode;
    }
    if (spare != 0) {
        bound_.push_back(spare);
    } else if (!bound_.empty()) {
        spare = bound_[next_reuse_ % bound_.size()];
        ++next_reuse_;
        std::replace(cache_.begin(), cache_.end(), spare, xcb_keycode_t{0});
    } else {
        return 0;
    }
    // Both columns, so the key means the same with or without Shift held.
    const xcb_keysym_t keysyms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(connection_, 1, spare, 2, keysyms);
    return spare;
}

}  // namespace glimwerk::x11
