// Keyboard, the keymap's glue, fed with the replies of real layouts: which
// keycode a key code and a character press, the bindings it makes and
// gives back, its own changes told from others', and text cut into parts
// the spare keycodes can hold.
#include "platform/x11/keyboard.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keymap_fixtures.h"
#include "platform/x11/key_table.h"

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t xtest = 140;
constexpr std::uint8_t xkb = 135;
constexpr std::uint8_t xkb_event = 85;

// The fixtures in the order Keyboard::add_fetch() asks for them.
const char* const fetched[] = {"xkb_use_extension", "xkb_get_map",           "xkb_get_names",
                               "xkb_get_state",     "core_keyboard_mapping", "core_modifier_mapping"};

Keyboard loaded(const std::string& layout)
{
    Keyboard keyboard(8, 255);
    keyboard.use_xtest(xtest);
    keyboard.use_xkb(xkb, xkb_event);
    RequestList requests;
    std::vector<std::uint8_t> tags;
    keyboard.add_fetch(requests, tags);
    std::size_t next = 0;
    for (std::uint8_t tag : tags)
        if (tag != Keyboard::no_reply)
            keyboard.on_reply(tag, fixtures::reply(layout, fetched[next++]));
    EXPECT_EQ(next, std::size(fetched));
    EXPECT_TRUE(keyboard.has_map() && keyboard.sound()) << layout;
    return keyboard;
}

struct Request {
    enum Kind { press, release, bind } kind;
    int keycode;
    Keysym keysym;  // for a binding
    bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Request& r)
{
    const char* names[] = {"press", "release", "bind"};
    return out << names[r.kind] << " " << r.keycode
               << (r.kind == Request::bind ? " to " + std::to_string(r.keysym) : "");
}

std::vector<Request> decode(const RequestList& list)
{
    std::vector<Request> out;
    for (Bytes bytes = list.bytes(); !bytes.empty();) {
        std::uint16_t units;
        std::memcpy(&units, bytes.data() + 2, 2);
        const Bytes r = bytes.first(std::size_t{units} * 4);
        if (r[0] == xtest && r[1] == XCB_TEST_FAKE_INPUT)
            out.push_back({r[4] == XCB_KEY_PRESS ? Request::press : Request::release, r[5], 0});
        else if (r[0] == XCB_CHANGE_KEYBOARD_MAPPING) {
            Keysym keysym;
            std::memcpy(&keysym, r.data() + 8, 4);
            out.push_back({Request::bind, r[4], keysym});
        }
        bytes = bytes.subspan(r.size());
    }
    return out;
}

std::vector<INPUT> typed(std::u16string_view text)
{
    std::vector<INPUT> records;
    for (char16_t unit : text)
        for (DWORD up : {DWORD{0}, KEYEVENTF_KEYUP}) {
            INPUT r{};
            r.type = INPUT_KEYBOARD;
            r.ki.wScan = unit;
            r.ki.dwFlags = KEYEVENTF_UNICODE | up;
            records.push_back(r);
        }
    return records;
}

// A MappingNotify for `count` keycodes from `first`.
std::vector<std::uint8_t> mapping_notify(std::uint8_t first, std::uint8_t count)
{
    std::vector<std::uint8_t> event(32);
    event[0] = XCB_MAPPING_NOTIFY;
    event[4] = XCB_MAPPING_KEYBOARD;
    event[5] = first;
    event[6] = count;
    return event;
}

Keycode named(const std::string& layout, std::string_view name)
{
    return fixtures::xkb_map(layout).keycode_named(name).value_or(0);
}

TEST(Keyboard, AKeyCodePressesItsKeyOnTheLayoutAndItsReleaseUsesThePressedKeycode)
{
    Keyboard fr = loaded("fr");
    RequestList out;
    fr.key('A', false, out);
    fr.key('1', false, out);
    EXPECT_EQ(decode(out), (std::vector<Request>{{Request::press, named("fr", "AD01"), 0},
                                                 {Request::press, named("fr", "AE01"), 0}}));
    // The keymap changes to ru while A is held: the release still goes to
    // the key that was pressed.
    Keyboard ru = loaded("ru");
    RequestList release;
    fr.key('A', true, release);
    EXPECT_EQ(decode(release), (std::vector<Request>{{Request::release, named("fr", "AD01"), 0}}));
    RequestList on_ru;
    ru.key('A', false, on_ru);
    EXPECT_EQ(decode(on_ru), (std::vector<Request>{{Request::press, named("ru", "AC01"), 0}}));
}

TEST(Keyboard, TheScriptKeysBindOnlyWhatTheLayoutLacksAndItsOwnChangesAskForNothing)
{
    Keyboard keyboard = loaded("default");
    std::vector<std::uint8_t> codes;
    for (int code = 0; code < 256; ++code)
        if (sent_by_scripts(code))
            codes.push_back(static_cast<std::uint8_t>(code));
    RequestList bindings;
    keyboard.add_bindings(codes, bindings);
    std::vector<Keysym> bound;
    for (const Request& r : decode(bindings)) {
        ASSERT_EQ(r.kind, Request::bind);
        bound.push_back(r.keysym);
    }
    EXPECT_EQ(bound, (std::vector<Keysym>{XK_Select, XK_Execute, XK_KP_0, XK_F13, XK_F14, XK_F15}));
    const auto now = Clock::now();
    for (const Request& r : decode(bindings))
        keyboard.on_mapping_notify(mapping_notify(static_cast<std::uint8_t>(r.keycode), 1), now);
    EXPECT_FALSE(keyboard.fetch_due(now + 1s));
    RequestList again;
    keyboard.add_bindings(codes, again);
    EXPECT_TRUE(again.empty());  // bound already: no second change
    RequestList f13;
    keyboard.key(124, false, f13);
    EXPECT_EQ(decode(f13), (std::vector<Request>{{Request::press, decode(bindings)[3].keycode, 0}}));

    // Another program's change, seen by a look at the news right after one
    // 5 ms before: due once it has been quiet for the settle time.
    keyboard.looked(now - 5ms);
    keyboard.on_mapping_notify(mapping_notify(8, 248), now);
    EXPECT_FALSE(keyboard.fetch_due(now - 5ms + KeymapWatch::settle - 1ms));
    EXPECT_TRUE(keyboard.fetch_due(now - 5ms + KeymapWatch::settle));
}

TEST(Keyboard, TextPressesTheModifiersItsLevelNeedsAroundItsKey)
{
    Keyboard us = loaded("us");
    RequestList out;
    const Keycode shift = named("us", "LFSH");
    const Keycode a = named("us", "AC01");
    for (const INPUT& r : typed(u"Aa"))
        us.text(r.ki.wScan, r.ki.dwFlags & KEYEVENTF_KEYUP, out);
    EXPECT_EQ(decode(out), (std::vector<Request>{{Request::press, shift, 0},
                                                 {Request::press, a, 0},
                                                 {Request::release, a, 0},
                                                 {Request::release, shift, 0},
                                                 {Request::press, a, 0},
                                                 {Request::release, a, 0}}));
}

TEST(Keyboard, ACharacterTheLayoutLacksIsTypedOnABindingThatIsGivenBackAtTheEnd)
{
    // On ru a Latin letter is on no key of the group: text binds it, and
    // its binding, unlike the script keys', is undone when the session ends.
    Keyboard ru = loaded("ru");
    std::vector<std::uint8_t> script_codes = {124};  // F13
    RequestList script;
    ru.add_bindings(script_codes, script);
    ASSERT_EQ(decode(script).size(), 1u);
    const std::vector<INPUT> text = typed(u"oж");
    Keyboard::Wanted wanted;
    ru.add_wanted(text, wanted);
    EXPECT_EQ(wanted.missing, (std::vector<Keysym>{XK_o}));
    RequestList bindings;
    ru.add_bindings(wanted, bindings);
    const std::vector<Request> bound = decode(bindings);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].keysym, Keysym{XK_o});
    RequestList out;
    for (const INPUT& r : text)
        ru.text(r.ki.wScan, r.ki.dwFlags & KEYEVENTF_KEYUP, out);
    const std::vector<Request> pressed = decode(out);
    ASSERT_GE(pressed.size(), 2u);
    EXPECT_EQ(pressed[0], (Request{Request::press, bound[0].keycode, 0}));  // no modifier on our binding
    RequestList unbind;
    EXPECT_TRUE(ru.add_unbindings(unbind));
    EXPECT_EQ(decode(unbind), (std::vector<Request>{{Request::bind, bound[0].keycode, no_keysym}}));
}

TEST(Keyboard, TextIsCutWhereTheSpareKeycodesRunOutButNeverBetweenSurrogates)
{
    Keyboard us = loaded("us");
    // Eighteen characters us has no key for, the sixth beyond the BMP; the
    // spare keycodes we may take hold sixteen, two on each.
    const std::u16string text = u"ЖЗИЙК\U0001F642ЛМНОПРСТУФХЦ";
    const std::vector<INPUT> records = typed(text);
    const std::size_t cut = us.typable_with_bindings(records);
    EXPECT_EQ(cut, 2 * 5 + 4 + 2 * 10);
    EXPECT_EQ(us.typable_with_bindings(typed(u"plain ascii text")), typed(u"plain ascii text").size());

    // Bound and typed: the second character of a keycode comes with Shift.
    Keyboard::Wanted wanted;
    us.add_wanted(std::span(records).first(cut), wanted);
    RequestList bindings;
    us.add_bindings(wanted, bindings);
    const std::vector<Request> bound = decode(bindings);
    EXPECT_EQ(bound.size(), 8u);  // eight keycodes, each written once with both its keysyms
    RequestList out;
    for (const INPUT& r : typed(u"ЖЗ"))
        us.text(r.ki.wScan, r.ki.dwFlags & KEYEVENTF_KEYUP, out);
    const Keycode shift = named("us", "LFSH");
    EXPECT_EQ(decode(out), (std::vector<Request>{{Request::press, bound[0].keycode, 0},
                                                 {Request::release, bound[0].keycode, 0},
                                                 {Request::press, shift, 0},
                                                 {Request::press, bound[0].keycode, 0},
                                                 {Request::release, bound[0].keycode, 0},
                                                 {Request::release, shift, 0}}));
}

}  // namespace
}  // namespace glimwerk::x11
