// One live connection to the X server with what every event needs: the
// default screen's root and size, XTest, and the keymap. Events are written
// to the socket by us, one send() per record; libxcb keeps the connection's
// bookkeeping and does the rare requests that need an answer.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

#include "platform/x11/connect.h"
#include "platform/x11/keymap.h"
#include "platform_input.h"

namespace glimwerk::x11 {

class Session {
  public:
    // Connects to $DISPLAY, or returns null when that is not possible by
    // `deadline` (no DISPLAY, no server, no XTest, refused). The caller
    // holds a SigpipeGuard: libxcb writes during set-up.
    static std::unique_ptr<Session> open(Clock::time_point deadline);

    // Lets the server take in all that was sent before the socket closes.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    enum class Outcome {
        sent,     // written to the socket (or nothing to send for this record)
        dropped,  // the server has not been reading: the record was let go
        broken,   // the connection is gone; this session is of no more use
        direct,   // ready in the Direct given, to be written without the lock
    };

  private:
    using Request = xcb_test_fake_input_request_t;

    // A record gives at most a move and three presses and releases.
    struct Batch {
        static constexpr int capacity = 7;
        Request requests[capacity];
        int size = 0;
    };

  public:
    // One record's requests, counted as sent already, for the caller to
    // write after letting go of the session's lock, so that threads write at
    // the same time. The session is not closed until write() is done.
    class Direct {
      public:
        // One send(); true when all of it went out.
        bool write();

      private:
        friend class Session;
        Session* session_ = nullptr;
        Batch batch_;
        bool cut_ = false;  // only part of it went out
    };

    // Makes the X requests for one record. Usually they are left in `direct`
    // (Outcome::direct); otherwise they are written here, waiting until
    // `deadline` at most when the server does not read. Called with the
    // session's lock held.
    Outcome send(const INPUT& record, Clock::time_point deadline, Direct& direct);

    // After direct.write() failed, with the lock held again: what the
    // socket did not take is sent the usual way.
    Outcome send_again(const Direct& direct, Clock::time_point deadline);

    // In a forked child: lets go of the connection inherited from the parent
    // without shutting down the socket the parent still uses.
    void forget();

  private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
    // Keys by keycode, then buttons 1..3, as the server holds them down.
    static constexpr std::size_t first_button_slot = 256;
    using Held = std::bitset<first_button_slot + 4>;

    Session(Connection connection, const xcb_screen_t& screen, std::uint8_t xtest_opcode);

    void add_mouse(Batch& batch, const MOUSEINPUT& mouse) const;
    Outcome add_key(Batch& batch, const KEYBDINPUT& key, Clock::time_point deadline);
    void add(Batch& batch, std::uint8_t type, std::uint8_t detail, xcb_window_t root, std::int16_t x,
             std::int16_t y) const;
    bool goes_direct(const Batch& batch) const;
    // Waits for the Direct writes under way: libxcb must not write or count
    // requests while one of ours is half done.
    void quiesce() const;
    void take_back_unsent();
    Outcome write(const Batch& batch, Clock::time_point deadline);
    Outcome send_batch(const Batch& batch, Clock::time_point deadline);
    static int slot_of(const Request& request);
    static bool is_release(const Request& request);
    void note_sent(const Batch& batch);
    void note_dropped(const Batch& batch);

    // Every request of libxcb's own goes through here, and none waits for
    // an answer: wait for room in the socket, block SIGPIPE, let `queue`
    // make its requests (false when they failed), then flush them and take
    // the socket back.
    template <typename Queue> Outcome through_libxcb(Clock::time_point deadline, Queue queue);
    Outcome writable(Clock::time_point deadline);
    bool take_socket();
    static void socket_wanted(void* session);

    Outcome read_events(Clock::time_point deadline);

    Connection connection_;  // outlives the keymap, which was made from it
    int fd_;
    xcb_window_t root_;
    std::uint16_t width_;
    std::uint16_t height_;
    std::uint8_t xtest_opcode_;
    Keymap keymap_;
    bool local_;                            // a Unix socket: a small send() goes out whole or not at all
    std::atomic<int> in_flight_{0};         // Direct writes under way
    std::atomic<std::uint32_t> unsent_{0};  // requests of failed Direct writes, counted as sent
    bool owns_socket_ = false;              // libxcb writes nothing while we own it
    bool stalled_ = false;                  // the last wait for room in the socket ran out
    bool healthy_ = true;
    std::uint64_t unreported_ = 0;   // requests we wrote that libxcb has not counted yet
    std::uint32_t since_reply_ = 0;  // requests since the last one that is answered
    Clock::time_point next_read_;
    xcb_key_symbols_t* fetching_ = nullptr;  // the keymap asked for after a change
    unsigned int fence_ = 0;                 // answered after it, so its answer is in when this one is
    bool fetched_ = false;
    bool remapped_again_ = false;  // changed again since (or while stalled)
    Held down_;                    // what the server was told is down
    Held owed_;                    // releases of those that could not be sent yet
};

}  // namespace glimwerk::x11
