// The keys of the live keymap: which keycode a Windows key code presses,
// the keymap fetched anew when another program changes it, and the spare
// keycodes bound for keysyms it lacks.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/x11/deadline.h"
#include "platform/x11/fake_input.h"
#include "platform/x11/requests.h"

namespace glimwerk::x11 {

class Keyboard final : public KeyRequests {
  public:
    Keyboard(xcb_keycode_t min_keycode, xcb_keycode_t max_keycode);
    void use_xtest(std::uint8_t opcode) { xtest_opcode_ = opcode; }

    // The tag of a fetched request that has no reply.
    static constexpr std::uint8_t no_reply = 0xff;

    // The requests that fetch the keyboard's description. Each has a reply,
    // which goes to on_reply() with the tag given here.
    void add_fetch(RequestList& out, std::vector<std::uint8_t>& tags) const;
    // A reply of the fetch; an empty one when the server answered with an error.
    void on_reply(std::uint8_t tag, Bytes reply);
    // The whole description has arrived since the last add_fetch().
    bool fetched() const { return fetched_; }

    // Bindings of spare keycodes for the keysyms the keymap lacks; made only
    // before any input goes out on the connection.
    void add_bindings(RequestList& out);

    // A MappingNotify: the keymap changed. Changes the keyboard made itself
    // are known already and ask for nothing.
    void on_mapping_notify(Bytes event);
    // The keymap changed and should be fetched anew.
    bool stale() const { return stale_; }
    void fetching() { stale_ = false; }

    xcb_keycode_t min_keycode() const { return min_keycode_; }
    xcb_keycode_t max_keycode() const { return max_keycode_; }

    void key(std::uint16_t code, bool up, RequestList& out) override;
    void text(std::uint16_t unit, bool up, RequestList& out) override;

  private:
    xcb_keycode_t keycode_for(std::uint16_t code) const;

    std::uint8_t xtest_opcode_ = 0;
    xcb_keycode_t min_keycode_;
    xcb_keycode_t max_keycode_;
    std::uint8_t columns_ = 0;
    std::vector<std::uint32_t> keysyms_;              // columns_ per keycode from min_keycode_
    std::array<xcb_keycode_t, 256> keycode_of_code_{};  // by Windows key code; 0 = none
    std::array<xcb_keycode_t, 256> held_{};             // by Windows key code: the keycode its press used
    std::vector<xcb_keycode_t> own_changes_;            // bindings whose MappingNotify is still to come
    bool fetched_ = false;
    bool stale_ = false;
};

}  // namespace glimwerk::x11
