// What the server holds down because of our requests, and the releases it
// is owed. A release that was let go while the server did not read is owed:
// the key or button is still down there, so that release goes out before
// anything else once the server reads again. A batch that was counted as
// sent and then did not go out is undone slot by slot to what each slot
// was before, never by inverting what the batch did (a repeated press must
// leave the key down).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/x11/bytes.h"
#include "platform/x11/requests.h"

namespace glimwerk::x11 {

class Held {
  public:
    // Keys by keycode, then buttons 0..31.
    static constexpr std::size_t first_button_slot = 256;
    static constexpr std::size_t slots = first_button_slot + 32;

    // What noting one batch changed, so that it can be undone. Big batches
    // are never undone (they are written under the lock), so the record is
    // small and fixed.
    struct Changes {
        static constexpr std::size_t capacity = RequestList::inline_capacity / 32;
        struct Change {
            std::uint16_t slot;
            bool before;
            std::uint32_t version;  // the slot's version once this batch was noted
        };
        std::array<Change, capacity> list;  // the first `size` are set: made on every event, so not cleared
        std::size_t size = 0;
        bool complete = true;  // false when the batch changed more slots than fit
    };

    // `requests` (whole XTest FakeInput requests among others) go out now:
    // their presses and releases count from here, and their slots' owed
    // releases are settled.
    Changes note_sent(Bytes requests);

    // Those requests did not go out after all: each slot they changed goes
    // back to what it was, unless a later batch has changed it since.
    void undo(const Changes& changes);

    // `requests` were let go: a release among them of something the server
    // holds down becomes owed.
    void note_dropped(Bytes requests);

    bool owes() const { return owed_.any(); }
    // The owed releases as requests, to be written before anything else.
    void add_owed(RequestList& out, std::uint8_t xtest_opcode) const;

    bool down(std::size_t slot) const { return down_[slot]; }
    bool owed(std::size_t slot) const { return owed_[slot]; }
    bool anything_down() const { return down_.any(); }

  private:
    std::bitset<slots> down_;
    std::bitset<slots> owed_;
    // Counts the changes of each slot, so undo can tell whether a later
    // batch has changed a slot since, even back to the same value.
    std::array<std::uint32_t, slots> version_{};
};

}  // namespace glimwerk::x11
