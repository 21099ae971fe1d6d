// Held: what the server holds down, what is owed, and undoing a batch that
// did not go out.
#include "platform/x11/held.h"

#include <xcb/xproto.h>

#include <gtest/gtest.h>

namespace glimwerk::x11 {
namespace {

// Drives Held with batches of request bytes and checks which slots it then takes to be down or
// owed a release. A batch goes to note_sent when it is counted as sent, which returns the changes
// that undo needs if it did not go out after all, or to note_dropped when it is given up. Releases
// still owed are collected with add_owed and passed to note_sent like other batches.
constexpr std::uint8_t opcode = 132;
// Keys and buttons share one slot range; the offset keeps button 1 apart from keycode 1.
constexpr std::size_t button(int n) { return Held::first_button_slot + static_cast<std::size_t>(n); }

RequestList events(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> list)
{
    RequestList out;
    for (auto [type, detail] : list)
        add_fake_input(out, opcode, type, detail, XCB_NONE, 0, 0);
    return out;
}

RequestList press(std::uint8_t keycode) { return events({{XCB_KEY_PRESS, keycode}}); }
RequestList release(std::uint8_t keycode) { return events({{XCB_KEY_RELEASE, keycode}}); }

TEST(Held, ARepeatedPressThatDidNotGoOutLeavesTheKeyDownSoItsDroppedReleaseIsOwed)
{
    Held held;
    held.note_sent(press(38).bytes());
    // The key is already down, so this batch changes nothing that undo may take back. If undo
    // simply marked the key as up, the release dropped below would not be owed and the key would
    // stay stuck on the server.
    const Held::Changes repeated = held.note_sent(press(38).bytes());
    held.undo(repeated);  // the stall: the second press never went out
    EXPECT_TRUE(held.down(38));
    held.note_dropped(release(38).bytes());  // let go while the server does not read
    EXPECT_TRUE(held.owed(38));
    RequestList owed;
    held.add_owed(owed, opcode);
    EXPECT_EQ(owed.count(), 1u);
    held.note_sent(owed.bytes());
    EXPECT_FALSE(held.down(38));
    EXPECT_FALSE(held.owes());
}

TEST(Held, UndoPutsBackEachSlotAsItWasBeforeTheBatch)
{
    struct Row {
        const char* what;
        bool down_before;
        RequestList batch;
        bool down_after_undo;
    };
    // The last two rows touch one slot twice. Undo must return to the state before the whole
    // batch: taking back only the final release of "press then release" would leave the key down.
    const Row rows[] = {
        {"a press of a key that was up", false, press(10), false},
        {"a press of a key already down", true, press(10), true},
        {"a release of a key that was down", true, release(10), true},
        {"a release of a key that was up", false, release(10), false},
        {"press then release in one batch", false, events({{XCB_KEY_PRESS, 10}, {XCB_KEY_RELEASE, 10}}),
         false},
        {"release then press in one batch", true, events({{XCB_KEY_RELEASE, 10}, {XCB_KEY_PRESS, 10}}), true},
    };
    for (const Row& row : rows) {
        Held held;
        if (row.down_before)
            held.note_sent(press(10).bytes());
        held.undo(held.note_sent(row.batch.bytes()));
        EXPECT_EQ(held.down(10), row.down_after_undo) << row.what;
    }
}

TEST(Held, UndoLeavesASlotThatALaterBatchChangedSince)
{
    Held held;
    const Held::Changes mine = held.note_sent(press(20).bytes());
    held.note_sent(release(20).bytes());  // another thread's release went out after ours was counted
    held.note_sent(press(20).bytes());    // and a press after that
    // The key was up before the first batch, so a plain restore would mark it up. It is down now
    // just as it was after that batch, so the down state alone cannot show that later batches
    // changed the slot.
    held.undo(mine);
    EXPECT_TRUE(held.down(20));
}

TEST(Held, ButtonsAndKeysAreKeptApartAndOnlyFakeInputCounts)
{
    Held held;
    // The same detail in three event types: the motion's 1 marks it as relative and must not touch
    // a slot.
    RequestList batch = events({{XCB_BUTTON_PRESS, 1}, {XCB_KEY_PRESS, 1}, {XCB_MOTION_NOTIFY, 1}});
    add_get_input_focus(batch);
    add_query_extension(batch, "XTEST");
    held.note_sent(batch.bytes());
    EXPECT_TRUE(held.down(button(1)));
    EXPECT_TRUE(held.down(1));
    EXPECT_FALSE(held.down(button(2)));
    held.note_dropped(events({{XCB_BUTTON_RELEASE, 1}, {XCB_BUTTON_RELEASE, 3}}).bytes());
    EXPECT_TRUE(held.owed(button(1)));
    EXPECT_FALSE(held.owed(button(3)));  // never pressed: nothing to owe
    RequestList owed;
    held.add_owed(owed, opcode);
    // Comparing bytes shows that the slot is turned back into button number 1, and that key 1,
    // down but with no dropped release, gets none.
    const RequestList expected = events({{XCB_BUTTON_RELEASE, 1}});
    EXPECT_EQ(std::vector(owed.bytes().begin(), owed.bytes().end()),
              std::vector(expected.bytes().begin(), expected.bytes().end()));
}

TEST(Held, AFreshPressSettlesWhatWasOwedForThatSlot)
{
    Held held;
    held.note_sent(press(30).bytes());
    held.note_dropped(release(30).bytes());
    ASSERT_TRUE(held.owed(30));
    // The key is held anew after this batch. A release still owed from before would later let go
    // of a key that should stay down.
    held.note_sent(events({{XCB_KEY_RELEASE, 30}, {XCB_KEY_PRESS, 30}}).bytes());
    EXPECT_FALSE(held.owed(30));
    EXPECT_TRUE(held.down(30));
}

}  // namespace
}  // namespace glimwerk::x11
