// One open connection and what every event needs: our screen, XTest, the
// keyboard, the monitors and what the server holds down. Records become
// requests here; small batches are written by the caller after it lets go
// of the lock, so that threads write at the same time, and the rest here.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/connect_display.h"
#include "platform/x11/binder.h"
#include "platform/x11/deadline.h"
#include "platform/x11/fake_input.h"
#include "platform/x11/held.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/monitors.h"
#include "platform/x11/replies.h"
#include "platform/x11/requests.h"
#include "platform/x11/wire.h"
#include "platform_input.h"

namespace glimwerk::x11 {

// What a send did.
enum class Status {
    sent,     // in the socket (or there was nothing to send)
    dropped,  // the server has not been reading: let go
    broken,   // the connection is gone; the session is of no more use
};

class Session;

// A batch to be written after the lock is let go: one send(), which goes
// whole or not at all. The session stays open until write() has returned.
class Deferred {
  public:
    bool pending() const { return wire_ != nullptr; }
    // True when all of it went out.
    bool write();

  private:
    friend class Session;
    Wire* wire_ = nullptr;
    RequestList requests_;
    Held::Changes changes_;
    Sent outcome_ = Sent::sent;
};

class Session {
  public:
    // Asks the server what the session needs (XTest, the keyboard, the
    // monitors) before `deadline`, and binds the spare keycodes the keymap
    // lacks before any input goes out. Null when the server cannot be used;
    // `why` says why.
    static std::unique_ptr<Session> open(OpenedDisplay opened, Deadline deadline, const char*& why);

    // Lets the server take in all that was sent before the socket closes.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // With the lock held: makes the requests of `records`. Either they are
    // written here (waiting for room until `deadline` at most), or they are
    // left in `deferred` for the caller to write after letting go of the
    // lock; the status is then `sent`, as far as the session can tell.
    // `now` is the time of the call, read once by the caller.
    Status send(std::span<const INPUT> records, Clock::time_point now, Deadline deadline, Deferred& deferred);

    // With the lock held again, after deferred.write() failed: the batch is
    // written the slow way, or let go.
    Status resend(Deferred& deferred, Deadline deadline);

    // In a forked child: closes our copy of the socket without a word to the
    // server, which still serves the parent on it.
    void forget();

    // The server sent a packet longer than any real one, or a reply the
    // keyboard could not read: the session is of no more use.
    bool server_lied() const { return wire_.lied() || (keyboard_ && !keyboard_->sound()); }

    // Where the pointer is, in root pixels less the primary monitor's
    // origin (Windows' virtual-screen pixels): one round trip. False when
    // the pointer is on another screen of the display, or no answer came.
    bool pointer_position(Deadline deadline, POINT& point);
    // Windows' screen metrics (SM_CXSCREEN and the virtual screen's),
    // from the monitors as last reported; 0 for any other index.
    int metric(int index, Deadline deadline);

  private:
    explicit Session(OpenedDisplay opened);

    bool set_up(Deadline deadline, const char*& why);
    // One request of a list given to ask(): whether it has a reply, and what
    // that reply answers.
    struct Ask {
        bool has_reply;
        Asked asked;
        std::uint8_t tag = 0;
    };
    // Writes `requests` with the lock (waiting for room until `deadline`)
    // and notes what each of those with a reply asks.
    Status ask(const RequestList& requests, std::span<const Ask> asks, Deadline deadline);
    // Reads until nothing is awaited any more, or the deadline.
    bool await_all(Deadline deadline);
    // Reads until what `asked` asks is answered or `until` comes; false when
    // the connection failed meanwhile.
    bool await(Asked asked, Deadline until);
    // Reads until the answer to request `sequence` has come, or the deadline.
    void await_answer(std::uint64_t sequence, Deadline deadline);

    // Takes in what the server sent and acts on it; false when the
    // connection is gone or the server lied.
    bool receive();
    void handle(Bytes packet);
    void answered(const Awaited& awaited, Bytes reply);
    bool refresh(Deadline deadline);  // fetches what changed (keymap, monitors)

    // Binds what pressing `records` needs and the keymap lacks, and gives
    // the programs that read keys a moment to take in the new keymap.
    bool bind_for(std::span<const INPUT> records, Deadline deadline);
    // Binds the keys of the key codes scripts send; on the main connection
    // only before any input has gone out on it, else through the binder.
    bool bind_script_keys(Deadline deadline);
    bool write_bindings(const RequestList& bindings, Deadline deadline);
    void give_back_bindings(Deadline deadline) noexcept;
    Status write_batch(std::span<const INPUT> records, Deadline deadline, Deferred& deferred);
    // `may_defer`: whether the requests may be left in `deferred` for the
    // caller to write; a text in parts writes each part before the next.
    Status write_part(std::span<const INPUT> records, Deadline deadline, Deferred& deferred, bool may_defer,
                      bool may_bind);
    bool fence(Deadline deadline);

    Status write_locked(const RequestList& requests, Deadline deadline);
    bool can_defer(const RequestList& requests) const;
    void update_pointer_target();

    Wire wire_;
    Screen screen_;
    std::size_t screen_count_;
    std::uint8_t xtest_opcode_ = 0;
    std::optional<Extension> xkb_;
    std::optional<Extension> randr_;
    std::optional<Keyboard> keyboard_;
    bool keymap_taken_ = false;  // the keyboard's last fetch has been acted on
    std::unique_ptr<Binder> binder_;
    bool input_sent_ = false;  // input has gone out on this connection
    std::vector<Monitor> monitors_;
    bool monitors_stale_ = false;
    PointerTarget pointer_;
    std::optional<PointerPlace> pointer_place_;  // the last QueryPointer's answer
    WheelRest wheel_;
    Held held_;
    Replies replies_;
    std::vector<Ask> asks_;  // kept to reuse its storage
    Clock::time_point next_read_;
    bool stalled_ = false;  // the last wait for room ran out
    bool healthy_ = true;
    bool forgotten_ = false;
};

}  // namespace glimwerk::x11
