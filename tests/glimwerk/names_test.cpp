// Every key name the module takes, straight from the tables it reads: each
// presses its own key code, in any case, extended exactly where the table of
// extended keys says; mouse buttons are refused; one letter or digit is that
// key.
#include <algorithm>
#include <iterator>
#include <string>

#include "interpreter.h"
#include "keys/extended_keys.h"
#include "keys/key_aliases.h"
#include "keys/key_names.h"
#include "keys/more_key_names.h"

namespace glimwerk::testing {
namespace {

bool extended(int code)
{
    return std::find(std::begin(extended_keys), std::end(extended_keys), code) != std::end(extended_keys);
}

bool refused(int code)
{
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6 || code == 231;
}

std::string lower(std::string_view name)
{
    std::string s(name);
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

class Names : public ::testing::Test {
  protected:
    void SetUp() override { recorder::reset(); }
    Interpreter lua;
};

// Presses every name of `table` that is a key, as written and in lower
// case; returns how many names it pressed.
template <std::size_t N> int press_every_name(Interpreter& lua, const KeyName (&table)[N])
{
    int names = 0;
    for (const KeyName& k : table) {
        if (refused(k.code))
            continue;
        ++names;
        const WORD code = k.code;
        for (const std::string& name : {std::string(k.name), lower(k.name)}) {
            recorder::clear();
            EXPECT_EQ(lua.run("g.key('" + name + "')"), "") << name;
            const Calls want = {
                {key_record(code, false, extended(code)), key_record(code, true, extended(code))}};
            EXPECT_TRUE(sent_exactly(want)) << name;
        }
    }
    return names;
}

TEST_F(Names, EveryNamePressesItsKeyInAnyCase)
{
    EXPECT_EQ(press_every_name(lua, key_names), 110 - 3);  // less LBUTTON, RBUTTON, MBUTTON
    EXPECT_EQ(press_every_name(lua, more_key_names), static_cast<int>(std::size(more_key_names)) - 3);
    EXPECT_EQ(press_every_name(lua, key_aliases), 12);
}

TEST_F(Names, MouseButtonsAndTheTextCarrierAreRefused)
{
    int refusals = 0;
    for (const KeyName& k : key_names)
        refusals += refused(k.code) && lua.run("g.keyDown('" + std::string(k.name) + "')") != "";
    for (const KeyName& k : more_key_names)
        refusals += refused(k.code) && lua.run("g.keyDown('" + std::string(k.name) + "')") != "";
    EXPECT_EQ(refusals, 6);
    EXPECT_TRUE(sent_exactly({}));
}

TEST_F(Names, OneLetterOrDigitIsThatKeyWithoutShift)
{
    for (char c = '0'; c <= 'z'; ++c) {
        if (c == '\\')
            continue;  // not in a Lua string as it stands
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        recorder::clear();
        const std::string message = lua.run(std::string("g.keyDown('") + c + "')");
        if (letter || digit) {
            EXPECT_EQ(message, "") << c;
            EXPECT_TRUE(sent_exactly({{down(static_cast<WORD>(c >= 'a' ? c - 32 : c))}})) << c;
        } else {
            EXPECT_NE(message.find("unknown key name"), std::string::npos) << c;
            EXPECT_TRUE(sent_exactly({})) << c;
        }
    }
}

}  // namespace
}  // namespace glimwerk::testing
