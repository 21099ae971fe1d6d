// Every glimwerk function, called from a real Lua state, against the exact
// records it hands to SendInput (recorder backend): all of a call's records
// in one SendInput call, every field the row does not name left zero.
#include <ostream>
#include <string>

#include "interpreter.h"

namespace glimwerk::testing {
namespace {

// Runs one Lua call per table row and compares the SendInput calls it causes with the row's list.
// The suites below feed the same test body, grouped by keys, buttons, wheel, pointer and the rest.
// Pointer rows use these flags for move() too, which is sent as an absolute position. Coordinates
// are scaled to 65536 steps across the desktop and rounded up: at 1024 x 768, pixel (1, 1) becomes
// 65536 / 1024 = 64 and 65536 / 768 = 85.33, so 86. Positions outside the desktop are first
// brought to its nearest edge.
constexpr DWORD to_pixel = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;

// One case. `call` is Lua source run as a statement, so results of calls such as g.position() are
// dropped and only what was sent counts.
struct Row {
    std::string call;
    // One inner list per SendInput call, in order. An empty outer list means that no call may be
    // made, which differs from a call carrying no records.
    Calls expected;
};

// Lets a failing row be reported by its Lua source instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.call; }

// Each row gets a new fixture, and with it a new interpreter, so a key that one row leaves down is
// not on the held list of the next.
class Sends : public ::testing::TestWithParam<Row> {
  protected:
    // Also puts the pointer and the desktop back to their defaults, on which the numbers of the
    // pointer rows depend: move(3, 4) gives 192 and 342 only when it starts from (0, 0).
    void SetUp() override { recorder::reset(); }
    // Destroyed after the test body, so releases sent when it closes, as after the keyDown rows,
    // come too late to be counted against the row.
    Interpreter lua;
};

TEST_P(Sends, ExactlyTheseRecords)
{
    recorder::clear();
    // An empty message means the script raised no error. If it did raise one, the test stops here,
    // since comparing records would only hide the cause.
    ASSERT_EQ(lua.run(GetParam().call), "");
    EXPECT_TRUE(sent_exactly(GetParam().expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, Sends, ::testing::Values(
    Row{"g.keyDown('a')", {{down('A')}}},
    Row{"g.keyDown('A')", {{down('A')}}},
    Row{"g.keyDown('7')", {{down('7')}}},
    Row{"g.keyDown(7)", {{down('7')}}},
    Row{"g.keyDown('enter')", {{down(13)}}},
    Row{"g.keyDown('Return')", {{down(13)}}},
    Row{"g.keyDown('F5')", {{down(116)}}},
    Row{"g.keyDown('f24')", {{down(135)}}},
    Row{"g.keyDown('Left')", {{down_ext(37)}}},
    Row{"g.keyDown('PageDown')", {{down_ext(34)}}},
    Row{"g.keyDown('rcontrol')", {{down_ext(163)}}},
    Row{"g.keyDown('ctrl')", {{down(17)}}},
    Row{"g.keyDown('alt')", {{down(18)}}},
    Row{"g.keyDown('Win')", {{down_ext(91)}}},
    Row{"g.keyDown('oem_plus')", {{down(187)}}},
    Row{"g.keyDown('OEM_102')", {{down(226)}}},
    Row{"g.keyDown('volume_up')", {{down_ext(175)}}},
    Row{"g.keyDown('MEDIA_PLAY_PAUSE')", {{down_ext(179)}}},
    Row{"g.keyDown('browser_back')", {{down_ext(166)}}},
    Row{"g.keyDown('numpad0')", {{down(96)}}},
    Row{"g.keyDown('divide')", {{down_ext(111)}}},
    Row{"g.keyDown('printscreen')", {{down_ext(44)}}},
    Row{"g.keyDown('a', 'ignored', 3)", {{down('A')}}},
    Row{"g.keyUp('shift')", {{up(16)}}},
    Row{"g.keyUp('del')", {{up_ext(46)}}},
    Row{"g.key('tab')", {{down(9), up(9)}}},
    Row{"g.key('esc')", {{down(27), up(27)}}},
    Row{"g.key('up')", {{down_ext(38), up_ext(38)}}},
    Row{"g.hotkey('a')", {{down('A'), up('A')}}},
    Row{"g.hotkey('ctrl', 's')", {{down(17), down('S'), up('S'), up(17)}}},
    Row{"g.hotkey('ctrl', 'shift', 'esc')", {{down(17), down(16), down(27), up(27), up(16), up(17)}}},
    Row{"g.hotkey('alt', 'f4')", {{down(18), down(115), up(115), up(18)}}},
    Row{"g.hotkey('shift', 'left')", {{down(16), down_ext(37), up_ext(37), up(16)}}},
    Row{"g.hotkey('ctrl', 'c', 'ctrl')", {{down(17), down('C'), down(17), up(17), up('C'), up(17)}}}));

// A button left out or given as nil is the left one. The two X buttons share the XDOWN and XUP
// flags and are told apart by mouseData alone. The second argument of click() repeats the press
// and release within a single batch, so click(nil, 3) is one call of six records.
INSTANTIATE_TEST_SUITE_P(Buttons, Sends, ::testing::Values(
    Row{"g.buttonDown()", {{mouse_record(MOUSEEVENTF_LEFTDOWN)}}},
    Row{"g.buttonDown(nil)", {{mouse_record(MOUSEEVENTF_LEFTDOWN)}}},
    Row{"g.buttonDown('left')", {{mouse_record(MOUSEEVENTF_LEFTDOWN)}}},
    Row{"g.buttonDown('right')", {{mouse_record(MOUSEEVENTF_RIGHTDOWN)}}},
    Row{"g.buttonDown('middle')", {{mouse_record(MOUSEEVENTF_MIDDLEDOWN)}}},
    Row{"g.buttonDown('x1')", {{mouse_record(MOUSEEVENTF_XDOWN, XBUTTON1)}}},
    Row{"g.buttonDown('x2')", {{mouse_record(MOUSEEVENTF_XDOWN, XBUTTON2)}}},
    Row{"g.buttonUp()", {{mouse_record(MOUSEEVENTF_LEFTUP)}}},
    Row{"g.buttonUp('right')", {{mouse_record(MOUSEEVENTF_RIGHTUP)}}},
    Row{"g.buttonUp('middle')", {{mouse_record(MOUSEEVENTF_MIDDLEUP)}}},
    Row{"g.buttonUp('x1')", {{mouse_record(MOUSEEVENTF_XUP, XBUTTON1)}}},
    Row{"g.buttonUp('x2')", {{mouse_record(MOUSEEVENTF_XUP, XBUTTON2)}}},
    Row{"g.click()", {{mouse_record(MOUSEEVENTF_LEFTDOWN), mouse_record(MOUSEEVENTF_LEFTUP)}}},
    Row{"g.click('right', 2)", {{mouse_record(MOUSEEVENTF_RIGHTDOWN), mouse_record(MOUSEEVENTF_RIGHTUP),
                                 mouse_record(MOUSEEVENTF_RIGHTDOWN), mouse_record(MOUSEEVENTF_RIGHTUP)}}},
    Row{"g.click(nil, 3)", {{mouse_record(MOUSEEVENTF_LEFTDOWN), mouse_record(MOUSEEVENTF_LEFTUP),
                             mouse_record(MOUSEEVENTF_LEFTDOWN), mouse_record(MOUSEEVENTF_LEFTUP),
                             mouse_record(MOUSEEVENTF_LEFTDOWN), mouse_record(MOUSEEVENTF_LEFTUP)}}},
    Row{"g.click('x2')", {{mouse_record(MOUSEEVENTF_XDOWN, XBUTTON2), mouse_record(MOUSEEVENTF_XUP, XBUTTON2)}}},
    Row{"g.click('middle', 1)", {{mouse_record(MOUSEEVENTF_MIDDLEDOWN), mouse_record(MOUSEEVENTF_MIDDLEUP)}}}));

// mouseData is a signed count of WHEEL_DELTA units in an unsigned field.
constexpr DWORD wheel(int notches) { return static_cast<DWORD>(notches * WHEEL_DELTA); }

// The first argument turns the vertical wheel and the second the horizontal one, with the vertical
// record first when both are sent. An axis at zero adds no record, and when both are zero there is
// no call at all. A notch is 120 units: 2 gives 240, while -2 gives -240, stored in the unsigned
// field as 4294967056.
INSTANTIATE_TEST_SUITE_P(Wheel, Sends, ::testing::Values(
    Row{"g.scroll(1)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(1))}}},
    Row{"g.scroll(-2)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(-2))}}},
    Row{"g.scroll(0, 3)", {{mouse_record(MOUSEEVENTF_HWHEEL, wheel(3))}}},
    Row{"g.scroll(0, -1)", {{mouse_record(MOUSEEVENTF_HWHEEL, wheel(-1))}}},
    Row{"g.scroll(2, -1)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(2)), mouse_record(MOUSEEVENTF_HWHEEL, wheel(-1))}}},
    Row{"g.scroll(5, nil)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(5))}}},
    Row{"g.scroll(10000)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(10000))}}},
    Row{"g.scroll(-10000, 10000)", {{mouse_record(MOUSEEVENTF_WHEEL, wheel(-10000)),
                                     mouse_record(MOUSEEVENTF_HWHEEL, wheel(10000))}}},
    Row{"g.scroll(0)", {}},
    Row{"g.scroll(0, 0)", {}}));

// On the recorder's default desktop, 1024 x 768 at (0, 0).
INSTANTIATE_TEST_SUITE_P(Pointer, Sends, ::testing::Values(
    Row{"g.moveTo(0, 0)", {{mouse_record(to_pixel, 0, 0, 0)}}},
    Row{"g.moveTo(1, 1)", {{mouse_record(to_pixel, 0, 64, 86)}}},
    Row{"g.moveTo(512, 384)", {{mouse_record(to_pixel, 0, 32768, 32768)}}},
    Row{"g.moveTo(1023, 767)", {{mouse_record(to_pixel, 0, 65472, 65451)}}},
    Row{"g.moveTo(-5, 5000)", {{mouse_record(to_pixel, 0, 0, 65451)}}},
    Row{"g.moveTo(2^40, -2^40)", {{mouse_record(to_pixel, 0, 65472, 0)}}},
    Row{"g.moveTo(math.huge, -math.huge)", {{mouse_record(to_pixel, 0, 65472, 0)}}},
    Row{"g.move(3, 4)", {{mouse_record(to_pixel, 0, 192, 342)}}},  // from (0, 0)
    Row{"g.position()", {}},
    Row{"g.screenSize()", {}}));

// Mostly calls that must stay silent: an empty text, a sleep, ready(), and releaseAll() with
// nothing held. 'Hi!' gives six records in one batch, a press and a release per character. The
// last row expects two separate batches, because the press goes out at once and the release only
// when releaseAll() runs.
INSTANTIATE_TEST_SUITE_P(Others, Sends, ::testing::Values(
    Row{"g.type('Hi!')", {typed(u"Hi!")}},
    Row{"g.type('')", {}},
    Row{"g.sleep(0)", {}},
    Row{"g.sleep(0.001)", {}},
    Row{"g.ready()", {}},
    Row{"g.releaseAll()", {}},
    Row{"g.keyDown('a') g.releaseAll()", {{down('A')}, {up('A')}}}));
// clang-format on

}  // namespace
}  // namespace glimwerk::testing
