// Nothing left down: releaseAll() and the interpreter's end release what the
// module pressed in that interpreter and has not released, buttons first,
// each list the last pressed first; a call that releases what it presses
// lets go at once of what a partly taken batch left down.
#include <ostream>
#include <string>

#include "interpreter.h"

namespace glimwerk::testing {
namespace {

// Runs Lua snippets that press keys and buttons and checks, SendInput call by SendInput call,
// which releases follow. The recorder stands in for the system and is shared by the interpreters
// of a test, while the list of what is held belongs to one interpreter. A test presses something,
// may call recorder::accept_next_only() to have just the first records of the next call taken,
// then compares what releaseAll() or close() sends. Expected lists hold the records offered, so a
// refused record still appears in them.
const INPUT left_down = mouse_record(MOUSEEVENTF_LEFTDOWN);
const INPUT left_up = mouse_record(MOUSEEVENTF_LEFTUP);
const INPUT right_up = mouse_record(MOUSEEVENTF_RIGHTUP);
const INPUT x1_up = mouse_record(MOUSEEVENTF_XUP, XBUTTON1);
const INPUT x2_up = mouse_record(MOUSEEVENTF_XUP, XBUTTON2);

class Held : public ::testing::Test {
  protected:
    // The fixture's members are built before SetUp() runs, so the recorder is reset after `lua`
    // has loaded the module.
    void SetUp() override { recorder::reset(); }
    // Runs `code` in `lua`, then expects exactly `want` to have been sent
    // since the last clear.
    void expect(Interpreter& in, const std::string& code, const Calls& want)
    {
        // Drops earlier calls from the log but must leave a limit set by accept_next_only() in
        // force, since tests set it just before calling expect().
        recorder::clear();
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(in.run(code), "");
        EXPECT_TRUE(sent_exactly(want)) << code;
    }
    Interpreter lua;
};

TEST_F(Held, ReleaseAllLetsGoOfWhatIsHeldButtonsFirstLastPressedFirst)
{
    expect(lua, "g.keyDown('shift') g.keyDown('a') g.buttonDown('right') g.buttonDown('x2')",
           {{down(16)},
            {down('A')},
            {mouse_record(MOUSEEVENTF_RIGHTDOWN)},
            {mouse_record(MOUSEEVENTF_XDOWN, XBUTTON2)}});
    expect(lua, "g.releaseAll()", {{x2_up, right_up, up('A'), up(16)}});
    // An empty list means no SendInput call at all, not a call with no records.
    expect(lua, "g.releaseAll()", {});
}

TEST_F(Held, WhatWasReleasedIsNotReleasedAgain)
{
    // The key is remembered by its code, so keyUp('A') ends what keyDown('a') began. The last
    // snippet releases things never pressed, which must not add an entry either.
    for (const char* code :
         {"g.keyDown('a') g.keyUp('A')", "g.key('a')", "g.hotkey('ctrl', 'shift', 'x')", "g.click('x1', 2)",
          "g.buttonDown() g.buttonUp('left')", "g.type('a\\n\\t')", "g.keyUp('b') g.buttonUp('middle')"}) {
        ASSERT_EQ(lua.run(code), "") << code;
        expect(lua, "g.releaseAll()", {});
    }
}

TEST_F(Held, AKeyPressedTwiceIsReleasedOnce)
{
    expect(lua, "g.keyDown('a') g.keyDown('a') g.buttonDown() g.buttonDown()",
           {{down('A')}, {down('A')}, {left_down}, {left_down}});
    // Two presses make two calls but one entry, so a single release per key or button is due.
    expect(lua, "g.releaseAll()", {{left_up, up('A')}});
}

TEST_F(Held, KeysHeldBeforeAKeyCallStayHeldWhenItsReleaseIsRefused)
{
    ASSERT_EQ(lua.run("g.keyDown('shift')"), "");
    recorder::accept_next_only(1);
    // Only the press is taken. Shift was down before the call, so key() sends no release of its
    // own afterwards and leaves shift to releaseAll().
    expect(lua, "g.key('shift')", {{down(16), up(16)}});
    expect(lua, "g.releaseAll()", {{up(16)}});
}

struct Shortfall {
    std::string call;
    // How many records, counted from the front of the call's batch, the system accepts.
    UINT taken;
    Calls expected;  // the call, then what it releases at once
};

std::ostream& operator<<(std::ostream& out, const Shortfall& row)
{
    return out << row.call << " with " << row.taken << " taken";
}

// Held already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PartlyTaken : public Held, public ::testing::WithParamInterface<Shortfall> {};

TEST_P(PartlyTaken, WhatTheTakenPartPressedIsReleasedAtOnce)
{
    recorder::accept_next_only(GetParam().taken);
    expect(lua, GetParam().call, GetParam().expected);
    // The release sent at once was taken in full, so nothing may remain on the held list.
    expect(lua, "g.releaseAll()", {});
}

// Cutting this batch at each point shows what stays down. With 2 taken, ctrl and shift are down;
// with 3, 'A' as well; with 4, 'A' is up again and the releases due are up(16), up(17).
const Records ctrl_shift_a = {down(17), down(16), down('A'), up('A'), up(16), up(17)};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, PartlyTaken, ::testing::Values(
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 0, {ctrl_shift_a}},
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 1, {ctrl_shift_a, {up(17)}}},
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 2, {ctrl_shift_a, {up(16), up(17)}}},
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 3, {ctrl_shift_a, {up('A'), up(16), up(17)}}},
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 4, {ctrl_shift_a, {up(16), up(17)}}},
    Shortfall{"g.hotkey('ctrl', 'shift', 'a')", 5, {ctrl_shift_a, {up(17)}}},
    Shortfall{"g.key('esc')", 1, {{down(27), up(27)}, {up(27)}}},
    Shortfall{"g.click('right', 2)", 3, {{mouse_record(MOUSEEVENTF_RIGHTDOWN), right_up,
                                          mouse_record(MOUSEEVENTF_RIGHTDOWN), right_up}, {right_up}}},
    Shortfall{"g.type('\\t')", 1, {typed(u"\t"), {up(9)}}},
    Shortfall{"g.keyDown('a')", 0, {{down('A')}}},
    Shortfall{"g.buttonDown('x1')", 0, {{mouse_record(MOUSEEVENTF_XDOWN, XBUTTON1)}}}));
// clang-format on

TEST_F(Held, AReleaseAllThatIsRefusedIsTriedAgainLater)
{
    ASSERT_EQ(lua.run("g.keyDown('a') g.keyDown('b')"), "");
    recorder::accept_next_only(1);
    expect(lua, "g.releaseAll()", {{up('B'), up('A')}});
    // The first attempt got only up('B') through, so 'B' left the list and 'A' stayed on it for
    // this second attempt.
    expect(lua, "g.releaseAll()", {{up('A')}});
}

TEST_F(Held, ClosingTheInterpreterReleasesWhatItHolds)
{
    ASSERT_EQ(lua.run("g.keyDown('ctrl') g.buttonDown('x1') g.keyDown('F5') g.keyUp('f5')"), "");
    recorder::clear();
    // Closed by hand, because the fixture's own members are destroyed only after the test body,
    // too late to check what was sent.
    lua.close();
    EXPECT_TRUE(sent_exactly({{x1_up, up(17)}}));
}

TEST_F(Held, ClosingAnInterpreterThatHoldsNothingSendsNothing)
{
    ASSERT_EQ(lua.run("g.key('a') g.click()"), "");
    recorder::clear();
    lua.close();
    EXPECT_TRUE(sent_exactly({}));
}

TEST_F(Held, AScriptThatFailsWithKeysDownLeavesNothingHeldWhenClosed)
{
    // The error ends the script but not the interpreter, so the held list outlives it until
    // close().
    EXPECT_NE(lua.run("g.keyDown('shift') g.buttonDown() error('the script fails')"), "");
    recorder::clear();
    lua.close();
    EXPECT_TRUE(sent_exactly({{left_up, up(16)}}));
}

TEST_F(Held, EachInterpreterReleasesOnlyWhatItPressed)
{
    Interpreter other;
    ASSERT_EQ(lua.run("g.keyDown('shift') g.buttonDown('x1')"), "");
    ASSERT_EQ(other.run("g.keyDown('ctrl') g.buttonDown('x2')"), "");
    // Both interpreters have a key and a button down in the same recorder; the other one's ctrl
    // and x2 must not show up here.
    expect(lua, "g.releaseAll()", {{x1_up, up(16)}});
    expect(lua, "g.releaseAll()", {});
    recorder::clear();
    other.close();
    EXPECT_TRUE(sent_exactly({{x2_up, up(17)}}));
}

TEST_F(Held, CoroutinesAndASecondRequireShareTheInterpretersRecord)
{
    // A coroutine runs on its own lua_State, and clearing package.loaded makes require build a
    // second module table. Neither may start a new held list: releaseAll() through the old table
    // `g` also releases 'b', pressed through `again`.
    ASSERT_EQ(lua.run("coroutine.wrap(function() g.keyDown('a') end)()"
                      "package.loaded.glimwerk = nil glimwerk = nil again = require 'glimwerk'"
                      "assert(again ~= g) again.keyDown('b')"),
              "");
    expect(lua, "g.releaseAll()", {{up('B'), up('A')}});
}

}  // namespace
}  // namespace glimwerk::testing
