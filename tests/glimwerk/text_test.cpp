// type(): UTF-8 to UTF-16 units (surrogate pairs beyond the BMP), line ends
// and tabs as keys, every kind of invalid UTF-8 and control character
// refused with its byte position before anything is sent, long texts in
// batches that never split a character, and one call per character when
// paused.
#include <ostream>
#include <string>

#include "interpreter.h"

namespace glimwerk::testing {
namespace {

class Text : public ::testing::Test {
  protected:
    void SetUp() override { recorder::reset(); }
    Interpreter lua;
};

struct Typed {
    std::string text;      // a Lua string literal's contents
    std::u16string units;  // u'\r' is Enter, u'\t' is Tab
};

std::ostream& operator<<(std::ostream& out, const Typed& row) { return out << row.text; }

class Valid : public Text, public ::testing::WithParamInterface<Typed> {};

TEST_P(Valid, TypesEachUnitInOneCall)
{
    ASSERT_EQ(lua.run("g.type('" + GetParam().text + "')"), "");
    EXPECT_TRUE(sent_exactly({typed(GetParam().units)}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Valid, ::testing::Values(
    Typed{"Hello, World!", u"Hello, World!"},
    Typed{"a@b.c {x} [y] \\\\ ~ | ^ ` \\' \"", u"a@b.c {x} [y] \\ ~ | ^ ` ' \""},
    Typed{"Grüße, ½ € ß", u"Grüße, ½ € ß"},
    Typed{"Привет", u"Привет"},
    Typed{"漢字", u"漢字"},
    Typed{"😀", u"\xD83D\xDE00"},
    Typed{"a😀b", u"a\xD83D\xDE00" u"b"},
    Typed{"\\240\\144\\128\\128", u"\xD800\xDC00"},            // U+10000, the first beyond the BMP
    Typed{"\\244\\143\\191\\191", u"\xDBFF\xDFFF"},            // U+10FFFF, the last
    Typed{"\\239\\191\\191", u"\xFFFF"},                       // the last of the BMP
    Typed{"\\237\\159\\191\\238\\128\\128", u"\xD7FF\xE000"},  // both sides of the surrogates
    Typed{"\\194\\160\\223\\191", u"\x00A0\x07FF"},            // the first after the C1 controls, the last of 2 bytes
    Typed{"\\224\\160\\128", u"\x0800"},                       // the first of 3 bytes
    Typed{" ~", u" ~"},
    Typed{"a\\nb", u"a\rb"},
    Typed{"a\\rb", u"a\rb"},
    Typed{"a\\r\\nb", u"a\rb"},
    Typed{"\\n\\r", u"\r\r"},
    Typed{"\\r\\r\\n", u"\r\r"},
    Typed{"\\r\\n\\r\\n", u"\r\r"},
    Typed{"x\\r", u"x\r"},
    Typed{"\\tA\\t", u"\tA\t"}));
// clang-format on

struct Refused {
    std::string text;
    std::string why;
};

std::ostream& operator<<(std::ostream& out, const Refused& row) { return out << row.text; }

class Invalid : public Text, public ::testing::WithParamInterface<Refused> {};

TEST_P(Invalid, RaisesWithTheByteAndSendsNothing)
{
    // After a long valid part too: nothing goes out before the whole text is checked.
    const std::string lead(2000, 'a');
    for (const std::string& before : {std::string(), lead}) {
        recorder::clear();
        const std::string call = "g.type(('" + before + "') .. '" + GetParam().text + "')";
        const std::string why = GetParam().why;
        const std::size_t at = why.rfind(' ') + 1;
        const std::string shifted =
            why.substr(0, at) + std::to_string(std::stoi(why.substr(at)) + before.size());
        const std::string message = lua.run(call);
        // Without Lua's "[string ...]:1: " in front, which a long line shortens.
        EXPECT_EQ(message.substr(message.find(":1: ") + 4), "bad argument #1 to 'type' (" + shifted + ")");
        EXPECT_TRUE(sent_exactly({}));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Utf8, Invalid, ::testing::Values(
    Refused{"\\128", "invalid UTF-8 at byte 1"},                   // a continuation byte alone
    Refused{"ab\\191", "invalid UTF-8 at byte 3"},
    Refused{"ab\\192\\128", "invalid UTF-8 at byte 3"},           // overlong NUL
    Refused{"\\193\\191", "invalid UTF-8 at byte 1"},             // overlong DEL
    Refused{"\\224\\128\\175", "invalid UTF-8 at byte 1"},        // overlong '/', 3 bytes
    Refused{"\\224\\159\\191", "invalid UTF-8 at byte 1"},        // overlong U+07FF
    Refused{"\\240\\128\\128\\175", "invalid UTF-8 at byte 1"},   // overlong, 4 bytes
    Refused{"\\240\\143\\191\\191", "invalid UTF-8 at byte 1"},   // overlong U+FFFF
    Refused{"\\237\\160\\128", "invalid UTF-8 at byte 1"},        // U+D800 encoded
    Refused{"x\\237\\191\\191", "invalid UTF-8 at byte 2"},       // U+DFFF encoded
    Refused{"\\237\\160\\189\\237\\184\\128", "invalid UTF-8 at byte 1"},  // a surrogate pair encoded
    Refused{"\\244\\144\\128\\128", "invalid UTF-8 at byte 1"},   // U+110000
    Refused{"\\245\\128\\128\\128", "invalid UTF-8 at byte 1"},
    Refused{"\\248\\136\\128\\128\\128", "invalid UTF-8 at byte 1"},  // 5 bytes
    Refused{"\\254", "invalid UTF-8 at byte 1"},
    Refused{"\\255", "invalid UTF-8 at byte 1"},
    Refused{"\\195", "invalid UTF-8 at byte 1"},                  // cut short
    Refused{"abc\\226\\130", "invalid UTF-8 at byte 4"},
    Refused{"\\240\\159\\152", "invalid UTF-8 at byte 1"},
    Refused{"\\195(", "invalid UTF-8 at byte 1"},                 // not a continuation
    Refused{"\\226(\\161", "invalid UTF-8 at byte 1"},
    Refused{"\\240\\159\\152(", "invalid UTF-8 at byte 1"},
    Refused{"ok \\226\\130\\172 \\255", "invalid UTF-8 at byte 8"}));  // after a 3-byte character

INSTANTIATE_TEST_SUITE_P(Controls, Invalid, ::testing::Values(
    Refused{"\\0", "control character U+0000 at byte 1"},
    Refused{"a\\27b", "control character U+001B at byte 2"},
    Refused{"\\8", "control character U+0008 at byte 1"},
    Refused{"ok\\f", "control character U+000C at byte 3"},
    Refused{"\\v", "control character U+000B at byte 1"},
    Refused{"\\31", "control character U+001F at byte 1"},
    Refused{"\\127", "control character U+007F at byte 1"},
    Refused{"\\195\\169\\194\\133", "control character U+0085 at byte 3"},  // C1, after é
    Refused{"\\194\\128", "control character U+0080 at byte 1"},
    Refused{"\\194\\159", "control character U+009F at byte 1"}));
// clang-format on

TEST_F(Text, LongTextsGoInBatchesThatNeverSplitACharacter)
{
    struct Case {
        std::string lua;
        std::u16string one;
        int repeat;
    };
    for (const Case& c :
         {Case{"'a'", u"a", 1000}, Case{"'\\240\\159\\152\\128'", u"\xD83D\xDE00", 300},
          Case{"'\\r\\n'", u"\r", 700}, Case{"'x\\240\\159\\152\\128'", u"x\xD83D\xDE00", 200}}) {
        recorder::clear();
        ASSERT_EQ(lua.run("g.type(string.rep(" + c.lua + ", " + std::to_string(c.repeat) + "))"), "");
        std::u16string all;
        for (int i = 0; i < c.repeat; ++i)
            all += c.one;
        const Calls calls = recorded();
        EXPECT_EQ(describe(join(calls)), describe(typed(all))) << c.lua;
        EXPECT_LE(calls.size(), 1 + typed(all).size() / 500) << c.lua << ": a few calls";
        for (const Records& call : calls) {
            EXPECT_LE(call.size(), 512u);
            // Each batch ends with a release that ends its character.
            const INPUT& last = call.back();
            EXPECT_TRUE(last.ki.dwFlags & KEYEVENTF_KEYUP);
            EXPECT_FALSE(last.ki.wScan >= 0xD800 && last.ki.wScan < 0xDC00) << "split a surrogate pair";
        }
    }
}

TEST_F(Text, WithAPauseEachCharacterIsACallOfItsOwn)
{
    ASSERT_EQ(lua.run("g.type('ab\\r\\n\\240\\159\\152\\128\\tc', 0.001)"), "");
    EXPECT_TRUE(sent_exactly(
        {typed(u"a"), typed(u"b"), typed(u"\r"), typed(u"\xD83D\xDE00"), typed(u"\t"), typed(u"c")}));
}

TEST_F(Text, NoPauseOrZeroIsOneCall)
{
    for (const std::string call : {"g.type('abc')", "g.type('abc', 0)", "g.type('abc', nil)"}) {
        recorder::clear();
        ASSERT_EQ(lua.run(call), "");
        EXPECT_TRUE(sent_exactly({typed(u"abc")})) << call;
    }
}

TEST_F(Text, StopsWhenTheSystemTakesOnlyPartAndLetsGoOfAKeyItPressed)
{
    // Enter goes down, its release and the rest are refused: Enter is
    // released at once and nothing more of the text is sent.
    recorder::accept_next_only(1);
    ASSERT_EQ(lua.run("g.type('\\n' .. string.rep('a', 1000))"), "");
    const Calls calls = recorded();
    ASSERT_EQ(calls.size(), 2u) << describe(calls);
    EXPECT_EQ(describe(calls[1]), describe(Records{up(13)}));
    recorder::clear();
    ASSERT_EQ(lua.run("g.releaseAll()"), "");
    EXPECT_TRUE(sent_exactly({}));
}

}  // namespace
}  // namespace glimwerk::testing
