// One live connection to the X server with what every event needs: the
// default screen's root and size, XTest, and the keymap.
#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/x11/keymap.h"
#include "platform_input.h"

namespace glimwerk::x11 {

class Session {
  public:
    // Connects to $DISPLAY, or returns null when that is not possible within
    // about a second (no DISPLAY, no server, no XTest, refused). Like every
    // member that writes, it expects the caller to hold a SigpipeGuard.
    static std::unique_ptr<Session> open();

    // Lets the server take in all that was sent before the socket closes.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Queues the X requests for one record.
    void send(const INPUT& record);

    // Sends what is queued. False once the connection is broken for good.
    bool flush();

    // Takes in keymap changes that arrived with earlier replies or events.
    void handle_events();

    // The connection broke (server gone): close it without waiting for it.
    void abandon() { healthy_ = false; }

  private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

    Session(Connection connection, const xcb_screen_t& screen);

    void send_mouse(const MOUSEINPUT& mouse);
    void send_key(const KEYBDINPUT& key);
    void fake(std::uint8_t type, std::uint8_t detail, xcb_window_t root, std::int16_t x, std::int16_t y);

    Connection connection_;  // outlives the keymap, which was made from it
    xcb_window_t root_;
    std::uint16_t width_;
    std::uint16_t height_;
    Keymap keymap_;
    bool healthy_ = true;
};

}  // namespace glimwerk::x11
