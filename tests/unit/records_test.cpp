// Every script function, called from a real Lua state, against the exact
// records it hands to SendInput (recorder backend): one record per call,
// every field the table does not name left zero, errors injecting nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/recorder/recorder.h"
#include "unit/lua_state.h"

namespace glimwerk {
namespace {

// Runs short Lua scripts against the module and compares what the recorder caught with hand-built
// INPUT records. The helpers build the expected records from zeroed memory, and the tables pair
// each script with its records or its error message. The recorder is shared by the whole process,
// so a test clears it first, runs its script, and only then reads the calls back. The last test
// does this from several threads and tells their records apart by the dx value.
INPUT zeroed(DWORD type)
{
    INPUT record;
    // memset also clears the padding and the unused part of the union, which the memcmp in the
    // test compares too.
    std::memset(&record, 0, sizeof record);
    record.type = type;
    return record;
}

INPUT mouse(LONG dx, LONG dy, DWORD flags)
{
    INPUT record = zeroed(INPUT_MOUSE);
    record.mi.dx = dx;
    record.mi.dy = dy;
    record.mi.dwFlags = flags;
    return record;
}

INPUT key(WORD code, DWORD flags)
{
    INPUT record = zeroed(INPUT_KEYBOARD);
    record.ki.wVk = code;
    record.ki.dwFlags = flags;
    return record;
}

// A press has no flag of its own, so keyDown and keyUp records for one key differ only in dwFlags.
constexpr DWORD press = 0;
constexpr DWORD release = KEYEVENTF_KEYUP;
// This is the relative flag with bit 0x8000 added.
constexpr DWORD absolute_move = 0x8001;
constexpr DWORD relative_move = 0x0001;

// Most rows give two values and leave the last field at 0, which means the same result on every
// Lua version. When it is set, the expected records hold only before Lua 5.3.
struct Row {
    std::string call;
    std::vector<INPUT> expected;  // one per SendInput call; empty = nothing injected
    // From Lua 5.3 on, whose integer check refuses a number with no integer
    // representation, the argument the call is refused for instead (0: none).
    int refused_from_5_3 = 0;
};

constexpr int first_argument = 1;

// GoogleTest prints a parameter through this operator, so a failing row shows its script instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.call; }

// Covers only the fields the tables set, to make a mismatch readable; a stray value elsewhere is
// left to the byte comparison.
std::string describe(const INPUT& r)
{
    if (r.type == INPUT_MOUSE)
        return "mouse dx=" + std::to_string(r.mi.dx) + " dy=" + std::to_string(r.mi.dy) +
               " flags=" + std::to_string(r.mi.dwFlags);
    return "key vk=" + std::to_string(r.ki.wVk) + " flags=" + std::to_string(r.ki.dwFlags);
}

class Records : public ::testing::TestWithParam<Row> {
  protected:
    // The lua member is constructed before SetUp runs, so anything recorded while the module loads
    // would be dropped here.
    void SetUp() override { recorder::clear(); }
    testing::LuaState lua;
};

TEST_P(Records, InjectsExactlyTheseRecords)
{
    const Row& row = GetParam();
    recorder::clear();
    if (LUA_VERSION_NUM >= 503 && row.refused_from_5_3 != 0) {
        // For "g.moveRel(1.9, -1.9)" the bracket is at index 9, so 7 characters from index 2 give
        // "moveRel". This needs a script that starts with "g." and has the refused call first.
        const std::string name = row.call.substr(2, row.call.find('(') - 2);
        // Lua names a loaded string by its own source and shortens long or multi-line ones, so
        // these scripts must stay short and on one line.
        EXPECT_EQ(lua.run(row.call), "[string \"" + row.call + "\"]:1: bad argument #" +
                                         std::to_string(row.refused_from_5_3) + " to '" + name +
                                         "' (number has no integer representation)");
        EXPECT_TRUE(recorder::calls().empty());
        return;
    }
    ASSERT_EQ(lua.run(row.call), "");
    const std::vector<recorder::Call> calls = recorder::calls();
    // Must stop the test on a mismatch, because the loop indexes the expected records by the
    // number of calls.
    ASSERT_EQ(calls.size(), row.expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].count, 1u);
        EXPECT_EQ(calls[i].record_size, static_cast<int>(sizeof(INPUT)));
        // Guards the records[0] access below.
        ASSERT_EQ(calls[i].records.size(), 1u);
        const INPUT& got = calls[i].records[0];
        EXPECT_EQ(describe(got), describe(row.expected[i]));
        // Byte for byte, padding included: SendInput gets the bytes.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(std::memcmp(&got, &row.expected[i], sizeof(INPUT)), 0)
            << "a field outside the table is set";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Mouse, Records, ::testing::Values(
    Row{"g.moveAbs(0, 0)", {mouse(0, 0, absolute_move)}},
    Row{"g.moveAbs(65535, 65535)", {mouse(65535, 65535, absolute_move)}},
    Row{"g.moveAbs(100, 200, 300, 'extra')", {mouse(100, 200, absolute_move)}},
    Row{"g.moveAbs(-1, 70000)", {mouse(-1, 70000, absolute_move)}},  // passed on unchanged
    Row{"g.moveRel(-5, 12)", {mouse(-5, 12, relative_move)}},
    Row{"g.moveRel(0, 0)", {mouse(0, 0, relative_move)}},
    Row{"g.moveAbs('12', ' 34 ')", {mouse(12, 34, absolute_move)}},
    Row{"g.moveRel(1.9, -1.9)", {mouse(1, -1, relative_move)}, first_argument},
    Row{"g.moveRel(2147483647, -2147483648)", {mouse(2147483647, -2147483647 - 1, relative_move)}},
    // Beyond the record's 32 bits: saturated, not wrapped.
    Row{"g.moveRel(2147483648, -2147483649)", {mouse(2147483647, -2147483647 - 1, relative_move)}},
    Row{"g.moveAbs(2^40 + 5, -2^40)", {mouse(2147483647, -2147483647 - 1, absolute_move)}},
    // Beyond what Lua can make an integer of: saturated by the number's sign.
    Row{"g.moveRel(math.huge, -math.huge)", {mouse(2147483647, -2147483647 - 1, relative_move)}, first_argument},
    Row{"g.moveRel(1e300, -2^63)", {mouse(2147483647, -2147483647 - 1, relative_move)}, first_argument},
    Row{"g.moveAbs(0/0, 5)", {mouse(0, 5, absolute_move)}, first_argument},
    Row{"g.leftDown()", {mouse(0, 0, 0x0002)}},
    Row{"g.leftUp()", {mouse(0, 0, 0x0004)}},
    Row{"g.rightDown()", {mouse(0, 0, 0x0008)}},
    Row{"g.rightUp()", {mouse(0, 0, 0x0010)}},
    Row{"g.middleDown()", {mouse(0, 0, 0x0020)}},
    Row{"g.middleUp()", {mouse(0, 0, 0x0040)}},
    Row{"g.leftDown(10, 20, 'x')", {mouse(0, 0, 0x0002)}},
    Row{"g.leftDown() g.moveRel(3, 4) g.leftUp()",
        {mouse(0, 0, 0x0002), mouse(3, 4, relative_move), mouse(0, 0, 0x0004)}}));

// Only the first character counts: 'HOME' sends 72 for H. Numbers go through Lua's string form, so
// 1.5 becomes "1.5" and sends 49 for '1', and -3 sends 45 for the minus sign. Letters a to z are
// upper-cased and other characters from 32 to 126 keep their value. An empty string or a first
// byte outside that range injects nothing and raises no error.
INSTANTIATE_TEST_SUITE_P(Keyboard, Records, ::testing::Values(
    Row{"g.keyDown('a')", {key(65, press)}},
    Row{"g.keyDown('A')", {key(65, press)}},
    Row{"g.keyUp('a')", {key(65, release)}},
    Row{"g.keyDown('z')", {key(90, press)}},
    Row{"g.keyUp('HOME')", {key(72, release)}},
    Row{"g.keyDown(' ')", {key(32, press)}},
    Row{"g.keyDown('~')", {key(126, press)}},
    Row{"g.keyDown('.')", {key(46, press)}},
    Row{"g.keyDown('`')", {key(96, press)}},  // only a..z are upper-cased
    Row{"g.keyDown('{')", {key(123, press)}},
    Row{"g.keyDown('@')", {key(64, press)}},
    Row{"g.keyDown(7)", {key(55, press)}},
    Row{"g.keyDown(1.5)", {key(49, press)}},
    Row{"g.keyDown(-3)", {key(45, press)}},
    Row{"g.keyDown('a', 'b', 3)", {key(65, press)}},
    Row{"g.keyDown('')", {}},
    Row{"g.keyDown('\\0a')", {}},
    Row{"g.keyDown('\\t')", {}},
    Row{"g.keyDown('\\31')", {}},
    Row{"g.keyDown('\\127')", {}},
    Row{"g.keyDown('\\128')", {}},
    Row{"g.keyUp('\\225')", {}},  // would become 193 through a Latin-1 toupper
    Row{"g.keyDown('\\255')", {}},
    Row{"g.keyDown('\\195\\169')", {}},  // UTF-8 e-acute
    Row{"g.funcDown('f')", {key(70, press)}},
    Row{"g.funcUp('f')", {key(70, release)}},
    Row{"g.shiftDown('x')", {key(88, press)}},  // no Shift (16) added
    Row{"g.shiftUp('x')", {key(88, release)}},
    Row{"g.altDown()", {key(18, press)}},
    Row{"g.altUp()", {key(18, release)}},
    Row{"g.altUp('ignored', 1)", {key(18, release)}},
    Row{"g.ctrlDown()", {key(17, press)}},
    Row{"g.ctrlUp()", {key(17, release)}},
    Row{"g.enterDown()", {key(17, press)}},  // Control, not Enter (13)
    Row{"g.enterUp()", {key(17, release)}}));
// clang-format on

struct ErrorRow {
    std::string call;
    // Holds the text without the position prefix, which the test builds from the script.
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const ErrorRow& row) { return out << row.call; }

class ArgumentErrors : public ::testing::TestWithParam<ErrorRow> {
  protected:
    testing::LuaState lua;
};

TEST_P(ArgumentErrors, RaiseLuasStandardErrorAndInjectNothing)
{
    // This fixture has no SetUp, so the test itself drops what earlier tests left in the recorder.
    recorder::clear();
    // Lua puts the calling line in front, as for any error a script raises.
    const std::string where = "[string \"" + GetParam().call + "\"]:1: ";
    EXPECT_EQ(lua.run(GetParam().call), where + GetParam().message);
    // In g.moveAbs(1) the first argument is good and the second missing; even then no partial move
    // may be sent.
    EXPECT_TRUE(recorder::calls().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentErrors, ::testing::Values(
    ErrorRow{"g.moveAbs(1)", "bad argument #2 to 'moveAbs' (number expected, got no value)"},
    ErrorRow{"g.moveAbs()", "bad argument #1 to 'moveAbs' (number expected, got no value)"},
    ErrorRow{"g.moveAbs('x', {})", "bad argument #1 to 'moveAbs' (number expected, got string)"},
    ErrorRow{"g.moveRel(1, {})", "bad argument #2 to 'moveRel' (number expected, got table)"},
    ErrorRow{"g.moveRel(nil, 1)", "bad argument #1 to 'moveRel' (number expected, got nil)"},
    ErrorRow{"g.moveRel(1, true)", "bad argument #2 to 'moveRel' (number expected, got boolean)"},
    ErrorRow{"g.keyDown()", "bad argument #1 to 'keyDown' (string expected, got no value)"},
    ErrorRow{"g.keyUp({})", "bad argument #1 to 'keyUp' (string expected, got table)"},
    ErrorRow{"g.keyDown(nil, 'a')", "bad argument #1 to 'keyDown' (string expected, got nil)"},
    ErrorRow{"g.keyDown(false)", "bad argument #1 to 'keyDown' (string expected, got boolean)"},
    ErrorRow{"g.shiftDown()", "bad argument #1 to 'shiftDown' (string expected, got no value)"},
    ErrorRow{"g.shiftUp(print)", "bad argument #1 to 'shiftUp' (string expected, got function)"},
    ErrorRow{"g.funcDown()", "bad argument #1 to 'funcDown' (string expected, got no value)"},
    ErrorRow{"g.funcUp()", "bad argument #1 to 'funcUp' (string expected, got no value)"}));
// clang-format on

// Interpreters on several threads at once: every call still hands over its
// own single record, and each thread's records keep their call order.
TEST(Threads, EachInterpreterInjectsItsOwnRecordsInOrder)
{
    recorder::clear();
    constexpr int thread_count = 8;
    constexpr int moves = 500;
    std::vector<std::thread> threads;
    threads.reserve(thread_count);
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([t] {
            // Each thread creates, uses and closes its own interpreter, as a Lua state must not be
            // used by two threads at once.
            testing::LuaState lua;
            // dx carries the thread number and dy counts from 1 to 500, so each record tells who
            // sent it and when. The returned message is not looked at; a script that failed early
            // would leave the total below 8 * 500 = 4000.
            lua.run("for i = 1, " + std::to_string(moves) + " do g.moveRel(" + std::to_string(t) +
                    ", i) end");
        });
    for (std::thread& t : threads)
        t.join();
    const std::vector<recorder::Call> calls = recorder::calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(thread_count * moves));
    // Starts at 0 because the first dy of each thread is 1.
    std::vector<LONG> last(thread_count, 0);
    for (const recorder::Call& call : calls) {
        ASSERT_EQ(call.count, 1u);
        const MOUSEINPUT& m = call.records[0].mi;
        // dx is used as an index into last below, so a value outside 0 to 7 must end the test
        // here.
        ASSERT_GE(m.dx, 0);
        ASSERT_LT(m.dx, thread_count);
        // Threads may interleave freely, but within one thread dy must grow by one: after 1, a 3
        // fails because 2 was expected, which shows a lost or reordered record.
        EXPECT_EQ(m.dy, last[m.dx] + 1) << "thread " << m.dx;
        last[m.dx] = m.dy;
    }
}

}  // namespace
}  // namespace glimwerk
