// Which X keycode to press for a Windows key code, on the server's keymap as
// it is now.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdint>
#include <vector>

namespace glimwerk::x11 {

class Keymap {
  public:
    explicit Keymap(xcb_connection_t* connection);
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // Fetches the keymap now (one round trip), so no later call waits for it,
    // and binds what scripts can press but the keymap lacks.
    void load();

    // The keycode to press for `code`, or 0 when nothing should be pressed.
    // A keysym that stands in no keycode's first column is bound to a spare
    // keycode, and that binding serves later presses too.
    xcb_keycode_t press(std::uint16_t code);

    // The keycode to release: the one last pressed for `code`, even if the
    // keymap changed since, so no key is left down.
    xcb_keycode_t release(std::uint16_t code);

    // True when press() or release() of `code` would have to ask the
    // server (fetch the keymap, bind a spare keycode).
    bool needs_server(std::uint16_t code, bool up) const;

    // After a MappingNotify: the keymap fetched anew (its answer already
    // read) takes the old one's place, and everything is looked up again.
    void replace(xcb_key_symbols_t* fresh);

  private:
    xcb_keycode_t keycode_for(std::uint16_t code);
    xcb_keycode_t find(xcb_keysym_t keysym) const;
    xcb_keycode_t bind_spare(xcb_keysym_t keysym);

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_;
    xcb_keycode_t min_keycode_;
    xcb_keycode_t max_keycode_;
    std::array<xcb_keycode_t, 256> cache_{};  // by Windows key code; 0 = not looked up
    std::array<xcb_keycode_t, 256> held_{};   // by Windows key code; 0 = not down
    std::array<bool, 256> unreachable_{};     // looked up, and no keycode could be had
    std::vector<xcb_keycode_t> bound_;        // spare keycodes bound by us, oldest first
    std::size_t next_reuse_ = 0;
};

}  // namespace glimwerk::x11
