// Bad arguments: Lua's standard argument error, word for word, and nothing
// sent.
#include <ostream>
#include <string>

#include "interpreter.h"

namespace glimwerk::testing {
namespace {

// Each row pairs a line of Lua with the error text it must raise, and one parameterised test runs
// them all. The fixture supplies an interpreter and resets the recorder; the test runs the row's
// call, strips the position Lua puts in front, compares the rest with the row's message and checks
// that nothing was sent. The suites at the end hold the rows by topic, with bad() building the
// messages and listed() a long argument list.
struct ErrorRow {
    std::string call;
    std::string message;
};

// GoogleTest prints a parameter through this operator when it lists or fails a test. Found by
// argument-dependent lookup, it has to stay in the namespace of ErrorRow.
std::ostream& operator<<(std::ostream& out, const ErrorRow& row) { return out << row.call; }

class ArgumentErrors : public ::testing::TestWithParam<ErrorRow> {
  protected:
    // Runs after the members are constructed, so the reset comes after the interpreter has been
    // set up.
    void SetUp() override { recorder::reset(); }
    // GoogleTest builds a new fixture for every row, so each one has its own Interpreter.
    Interpreter lua;
};

// Runs once per row, named by suite and position: the last Text row is
// Text/ArgumentErrors.RaiseLuasStandardErrorAndSendNothing/7. Inserting a row renumbers those
// after it in its suite.
TEST_P(ArgumentErrors, RaiseLuasStandardErrorAndSendNothing)
{
    // Done right before the call, so that the check at the end concerns this call alone.
    recorder::clear();
    // Lua puts the calling line in front (shortened when long), as for any
    // error a script raises.
    const std::string message = lua.run(GetParam().call);
    // Lua names a chunk loaded from a string after its source, and every row's call starts with
    // `g`. Ten characters are compared because the rest varies with the call and may be cut.
    EXPECT_EQ(message.substr(0, 10), "[string \"g");
    // Skips the six characters that end the position. For `g.keyDown()`, the text before `bad
    // argument #1` is `[string "g.keyDown()"]:1: `. The line number is fixed at 1, so a row's call
    // must fail on its first line.
    EXPECT_EQ(message.substr(message.find("\"]:1: ") + 6), GetParam().message);
    EXPECT_TRUE(sent_exactly({}));
}

// Follows the layout of luaL_argerror. `n` counts from 1, and `function` is the field name used in
// the call, without the `g.`.
std::string bad(int n, const std::string& function, const std::string& why)
{
    return "bad argument #" + std::to_string(n) + " to '" + function + "' (" + why + ")";
}

// `item` `count` times, with commas between.
std::string listed(const std::string& item, int count)
{
    std::string list;
    // The comma goes before every item but the first, since Lua rejects a trailing comma in a
    // call. The hotkey row asks for 33 items, one above the limit of 32, so argument 33 is the one
    // named.
    for (int i = 0; i < count; ++i)
        list += (i > 0 ? ", " : "") + item;
    return list;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.keyDown()", bad(1, "keyDown", "string expected, got no value")},
    ErrorRow{"g.keyDown({})", bad(1, "keyDown", "string expected, got table")},
    ErrorRow{"g.keyUp(nil)", bad(1, "keyUp", "string expected, got nil")},
    ErrorRow{"g.key(true)", bad(1, "key", "string expected, got boolean")},
    ErrorRow{"g.keyDown('bogus')", bad(1, "keyDown", "unknown key name 'bogus'")},
    ErrorRow{"g.keyDown('')", bad(1, "keyDown", "unknown key name ''")},
    ErrorRow{"g.keyDown('F1 ')", bad(1, "keyDown", "unknown key name 'F1 '")},
    ErrorRow{"g.keyDown('VK_F1')", bad(1, "keyDown", "unknown key name 'VK_F1'")},
    ErrorRow{"g.keyDown('F25')", bad(1, "keyDown", "unknown key name 'F25'")},
    ErrorRow{"g.keyDown('ab')", bad(1, "keyDown", "unknown key name 'ab'")},
    ErrorRow{"g.keyDown('!')", bad(1, "keyDown", "unknown key name '!'")},
    ErrorRow{"g.keyDown('.')", bad(1, "keyDown", "unknown key name '.'")},
    ErrorRow{"g.keyDown('\\195\\169')", bad(1, "keyDown", "unknown key name '\xC3\xA9'")},
    ErrorRow{"g.keyDown(-1)", bad(1, "keyDown", "unknown key name '-1'")},
    ErrorRow{"g.keyDown('lbutton')", bad(1, "keyDown", "'lbutton' is a mouse button, not a key")},
    ErrorRow{"g.keyUp('RBUTTON')", bad(1, "keyUp", "'RBUTTON' is a mouse button, not a key")},
    ErrorRow{"g.key('MButton')", bad(1, "key", "'MButton' is a mouse button, not a key")},
    ErrorRow{"g.keyDown('xbutton1')", bad(1, "keyDown", "'xbutton1' is a mouse button, not a key")},
    ErrorRow{"g.keyDown('XBUTTON2')", bad(1, "keyDown", "'XBUTTON2' is a mouse button, not a key")},
    ErrorRow{"g.keyDown('packet')", bad(1, "keyDown", "'PACKET' carries text, it is not a key (use type)")},
    ErrorRow{"g.hotkey()", bad(1, "hotkey", "string expected, got no value")},
    ErrorRow{"g.hotkey('ctrl', 'bogus')", bad(2, "hotkey", "unknown key name 'bogus'")},
    ErrorRow{"g.hotkey('ctrl', nil, 'a')", bad(2, "hotkey", "string expected, got nil")},
    ErrorRow{"g.hotkey('ctrl', 'shift', 'lbutton')", bad(3, "hotkey", "'lbutton' is a mouse button, not a key")},
    ErrorRow{"g.hotkey(" + listed("'a'", 33) + ")", bad(33, "hotkey", "at most 32 keys")}));

// `0/0` is NaN, which compares false with both limits, so it has to be refused explicitly or by a
// check that demands being inside the range.
INSTANTIATE_TEST_SUITE_P(Text, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.type()", bad(1, "type", "string expected, got no value")},
    ErrorRow{"g.type({})", bad(1, "type", "string expected, got table")},
    ErrorRow{"g.type('a', 'x')", bad(2, "type", "number expected, got string")},
    ErrorRow{"g.type('a', {})", bad(2, "type", "number expected, got table")},
    ErrorRow{"g.type('a', -0.5)", bad(2, "type", "seconds must be between 0 and 1000000")},
    ErrorRow{"g.type('a', 0/0)", bad(2, "type", "seconds must be between 0 and 1000000")},
    ErrorRow{"g.type('a', 1e7)", bad(2, "type", "seconds must be between 0 and 1000000")},
    // The text is checked after the pause, so the first bad argument is named.
    ErrorRow{"g.type('\\255', 'x')", bad(2, "type", "number expected, got string")}));

// Button names must match exactly, including case and spaces. The number 1 passes as the string
// '1' and so fails as an option, not as a type. The count rows step just outside each end, 0 and
// 101, and the scroll rows do the same at 10001 and -10001. Rows aimed at argument 2 give a valid
// argument 1, because the first bad argument is the one reported.
INSTANTIATE_TEST_SUITE_P(Buttons, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.buttonDown('Left')", bad(1, "buttonDown", "invalid option 'Left'")},
    ErrorRow{"g.buttonDown('left ')", bad(1, "buttonDown", "invalid option 'left '")},
    ErrorRow{"g.buttonUp('x3')", bad(1, "buttonUp", "invalid option 'x3'")},
    ErrorRow{"g.buttonUp(1)", bad(1, "buttonUp", "invalid option '1'")},
    ErrorRow{"g.buttonDown({})", bad(1, "buttonDown", "string expected, got table")},
    ErrorRow{"g.click(true)", bad(1, "click", "string expected, got boolean")},
    ErrorRow{"g.click('wheel')", bad(1, "click", "invalid option 'wheel'")},
    ErrorRow{"g.click('left', 0)", bad(2, "click", "count must be between 1 and 100")},
    ErrorRow{"g.click('left', 101)", bad(2, "click", "count must be between 1 and 100")},
    ErrorRow{"g.click('left', -1)", bad(2, "click", "count must be between 1 and 100")},
    ErrorRow{"g.click('left', 0/0)", bad(2, "click", "count must be between 1 and 100")},
    ErrorRow{"g.click('left', 'x')", bad(2, "click", "number expected, got string")},
    ErrorRow{"g.scroll()", bad(1, "scroll", "number expected, got no value")},
    ErrorRow{"g.scroll('up')", bad(1, "scroll", "number expected, got string")},
    ErrorRow{"g.scroll(1, {})", bad(2, "scroll", "number expected, got table")},
    ErrorRow{"g.scroll(10001)", bad(1, "scroll", "notches must be between -10000 and 10000")},
    ErrorRow{"g.scroll(-10001)", bad(1, "scroll", "notches must be between -10000 and 10000")},
    ErrorRow{"g.scroll(0, 10001)", bad(2, "scroll", "notches must be between -10000 and 10000")},
    ErrorRow{"g.scroll(math.huge)", bad(1, "scroll", "notches must be between -10000 and 10000")},
    ErrorRow{"g.scroll(0/0)", bad(1, "scroll", "notches must be between -10000 and 10000")},
    ErrorRow{"g.scroll(2^53)", bad(1, "scroll", "notches must be between -10000 and 10000")}));

// NaN is a number to Lua's type check, yet here it must be reported as "got nan", unlike the
// counts and seconds, where it gets the range message. Each coordinate is tried with the other one
// valid, so the position in the message is tested too.
INSTANTIATE_TEST_SUITE_P(Pointer, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.moveTo()", bad(1, "moveTo", "number expected, got no value")},
    ErrorRow{"g.moveTo(1)", bad(2, "moveTo", "number expected, got no value")},
    ErrorRow{"g.moveTo('a', 1)", bad(1, "moveTo", "number expected, got string")},
    ErrorRow{"g.moveTo(0/0, 1)", bad(1, "moveTo", "number expected, got nan")},
    ErrorRow{"g.moveTo(1, 0/0)", bad(2, "moveTo", "number expected, got nan")},
    ErrorRow{"g.move()", bad(1, "move", "number expected, got no value")},
    ErrorRow{"g.move(1, {})", bad(2, "move", "number expected, got table")},
    ErrorRow{"g.move(0/0, 0)", bad(1, "move", "number expected, got nan")}));

// The limits and wording match those for the pause of `type`, but the seconds are argument 1 here
// and may not be left out.
INSTANTIATE_TEST_SUITE_P(Others, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.sleep()", bad(1, "sleep", "number expected, got no value")},
    ErrorRow{"g.sleep('x')", bad(1, "sleep", "number expected, got string")},
    ErrorRow{"g.sleep(-1)", bad(1, "sleep", "seconds must be between 0 and 1000000")},
    ErrorRow{"g.sleep(0/0)", bad(1, "sleep", "seconds must be between 0 and 1000000")},
    ErrorRow{"g.sleep(math.huge)", bad(1, "sleep", "seconds must be between 0 and 1000000")}));
// clang-format on

}  // namespace
}  // namespace glimwerk::testing
