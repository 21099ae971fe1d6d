// Key choice on the keymaps of real layouts: the text a script's key codes
// type (as Windows types it on that layout), the keysyms left for spare
// keycodes, where characters are typed and with which modifiers, and the
// planner of spare bindings.
#include "platform/x11/key_choice.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string>
#include <vector>

#include "keymap_fixtures.h"

namespace glimwerk::x11 {
namespace {

using fixtures::reply;
using fixtures::xkb_map;
using fixtures::xkb_state;
using Packet = std::vector<std::uint8_t>;

// The key codes _Glimwerk sends: Control, Alt, and the printable bytes
// upper-cased, so a..z arrive as 65..90.
std::vector<std::uint8_t> codes_scripts_send()
{
    std::vector<std::uint8_t> codes = {17, 18};
    for (int code = 32; code <= 96; ++code)
        codes.push_back(static_cast<std::uint8_t>(code));
    for (int code = 123; code <= 126; ++code)
        codes.push_back(static_cast<std::uint8_t>(code));
    return codes;
}

std::string utf8(Keysym keysym)
{
    char buffer[8] = {};
    return xkb_keysym_to_utf8(keysym, buffer, sizeof buffer) > 0 ? buffer : "?";
}

std::u32string utf32(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int size = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t codepoint = size == 1 ? lead : lead & (0x7f >> size);
        for (int k = 1; k < size; ++k)
            codepoint = (codepoint << 6) | (text[i + k] & 0x3f);
        out += codepoint;
        i += size;
    }
    return out;
}

// What a script's text types: each byte as the key code the module sends,
// pressed on its key alone, read as that key's first level.
std::string typed(const KeyboardMap& map, int group, const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const int code = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        const std::optional<Keycode> key = key_for_code(map, group, static_cast<std::uint8_t>(code));
        out += key ? utf8(map.keysym(*key, map.key_group(*key, group), 0)) : "?";
    }
    return out;
}

std::string keysym_names(const std::vector<Keysym>& keysyms)
{
    std::string out;
    for (const Keysym keysym : keysyms) {
        char name[64];
        xkb_keysym_get_name(keysym, name, sizeof name);
        out += (out.empty() ? "" : " ") + std::string(name);
    }
    return out;
}

// ---------------------------------------------------------------- key codes

struct TextRow {
    const char* layout;
    const char* text;
    const char* windows_types;
};

TEST(KeyForCode, TypesWhatWindowsTypesOnEachLayout)
{
    const TextRow rows[] = {
#define LAYOUT(name, layout, group, wine)
#define TYPES(name, text, windows_types) {#name, text, windows_types},
#include "../../tables/layout_texts.inc"
#undef TYPES
#undef LAYOUT
    };
    for (const TextRow& row : rows)
        EXPECT_EQ(typed(xkb_map(row.layout), xkb_state(row.layout).group, row.text), row.windows_types)
            << row.layout << ": \"" << row.text << "\"";
    EXPECT_EQ(std::size(rows), 2 * fixtures::layouts.size()) << "two texts per layout";
    // The same keymap with the first group in effect types Latin letters.
    EXPECT_EQ(typed(xkb_map("us_ru"), 0, "azqwy0123456789 "), "azqwy0123456789 ");
}

TEST(KeyForCode, PressesTheKeyWhoseFirstLevelHasTheCodesKeysym)
{
    struct Row {
        const char* layout;
        int group;
        std::uint8_t code;
        const char* key;  // "" when no key offers it
    };
    // clang-format off
    const Row rows[] = {
        {"default", 0, 17, "LCTL"}, {"default", 0, 18, "LALT"}, {"default", 0, 32, "SPCE"},
        {"default", 0, 37, "LEFT"}, {"default", 0, 44, "PRSC"}, {"default", 0, 45, "INS"},
        {"default", 0, 91, "LWIN"}, {"default", 0, 93, "COMP"}, {"default", 0, 112, "FK01"},
        {"default", 0, 135, ""},                                // F24: none
        {"default", 0, 97, ""},                                 // KP_1 only behind NumLock
        {"default", 0, 96, ""},     {"default", 0, 41, ""},     // Select
        {"default", 0, 0, ""},      {"default", 0, 200, ""},    // no keysym at all
        {"us_ru", 1, 17, "LCTL"},   {"us_ru", 1, 112, "FK01"},  // one group, wrapped into the second
        {"fr", 0, 106, "KPMU"},
        // The keys the second module names: their meaning, whatever the layout.
        {"default", 0, 13, "RTRN"}, {"default", 0, 9, "TAB"},   {"default", 0, 8, "BKSP"},
        {"default", 0, 27, "ESC"},  {"default", 0, 16, "LFSH"}, {"default", 0, 161, "RTSH"},
        {"default", 0, 163, "RCTL"}, {"default", 0, 20, "CAPS"}, {"default", 0, 144, "NMLK"},
        {"default", 0, 173, "MUTE"}, {"default", 0, 175, "VOL+"}, {"default", 0, 166, "I166"},
        {"us", 0, 187, "AE12"},     {"us", 0, 192, "TLDE"},     {"us", 0, 222, "AC11"},
        {"us", 0, 226, "LSGT"},
        {"fr", 0, 188, "AB07"},     // AZERTY: the key that types the comma
        {"de", 0, 187, ""},         // "=" is Shift+0 there: a spare keycode
        {"ru", 0, 186, ""},         // no semicolon on the first level
        {"us_ru", 1, 13, "RTRN"},
        {"default", 0, 58, ""},     {"default", 0, 223, ""},    // no meaning on X
    };
    // clang-format on
    for (const Row& row : rows) {
        const KeyboardMap& map = xkb_map(row.layout);
        const std::optional<Keycode> key = key_for_code(map, row.group, row.code);
        EXPECT_EQ(key ? map.name(*key) : "", std::string_view(row.key))
            << row.layout << " code " << int(row.code);
    }
}

TEST(KeysymsNeedingSpares, AreOnlyWhatNoKeyOffers)
{
    const std::vector<std::uint8_t> codes = codes_scripts_send();
    for (const std::string& layout : fixtures::layouts)
        EXPECT_EQ(keysym_names(keysyms_needing_spares(xkb_map(layout), xkb_state(layout).group, codes)),
                  "Select Execute KP_0 F13 F14 F15")
            << layout;

    // Every printable byte as a code brings in ten more that scripts never
    // send: the keypad digits and separator, which a..z would be.
    std::vector<std::uint8_t> printable = {17, 18};
    for (int code = 32; code <= 126; ++code)
        printable.push_back(static_cast<std::uint8_t>(code));
    EXPECT_EQ(keysym_names(keysyms_needing_spares(xkb_map("default"), 0, printable)),
              "Select Execute KP_0 KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_Separator F13 F14 F15");
}

TEST(SpareKeycodes, AreTheKeycodesThatCarryNothing)
{
    const std::vector<Keycode> evdev_empty = {8,   93,  97,  103, 120, 132, 149, 154, 168, 178,
                                              183, 184, 197, 202, 217, 219, 222, 230, 248};
    for (const std::string& layout : fixtures::layouts)
        EXPECT_EQ(spare_keycodes(xkb_map(layout)), evdev_empty) << layout;
}

// ---------------------------------------------------------------- modifiers and characters

TEST(ModifierKey, IsAKeyThatHoldsItsModifier)
{
    // Shift, Lock, Control, Mod1 .. Mod5: Caps_Lock and Num_Lock lock,
    // so Lock and Mod2 have no key to hold; Mod5 is ISO_Level3_Shift's.
    const std::vector<std::string> keys = {"LFSH", "", "LCTL", "LALT", "", "", "LWIN", "LVL3"};
    for (const std::string& layout : fixtures::layouts) {
        const KeyboardMap& map = xkb_map(layout);
        for (int modifier = 0; modifier < real_modifier_count; ++modifier) {
            const std::optional<Keycode> key = modifier_key(map, xkb_state(layout).group, modifier);
            EXPECT_EQ(key ? map.name(*key) : "", keys[modifier]) << layout << " modifier " << modifier;
        }
    }
}

// Each character's key name and the modifiers added ("AE01+Shift"), or "?"
// when a spare keycode would have to be bound for it.
std::string places(const KeyboardMap& map, const KeyboardState& state, const std::string& text)
{
    static const char* const names[] = {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
    std::string out;
    for (const char32_t c : utf32(text)) {
        const std::optional<KeyPlace> place = locate(c, map, state);
        out += out.empty() ? "" : " ";
        if (!place) {
            out += "?";
            continue;
        }
        out += map.name(place->keycode);
        for (int m = 0; m < real_modifier_count; ++m) {
            const bool held = place->modifiers & (1 << m);
            if (held)
                out += std::string("+") + names[m];
            EXPECT_EQ(place->modifier_keys[m], held ? modifier_key(map, state.group, m).value_or(0) : 0)
                << "modifier " << m << " of U+" << std::hex << int(c);
        }
    }
    return out;
}

struct PlaceRow {
    const char* layout;
    const char* text;
    const char* places;
    ModMask locked = 0;
};

TEST(Locate, FindsTheLowestLevelAndItsModifiers)
{
    constexpr const char* hello = "Hello, World!";
    constexpr const char* ascii = "a@b.c {x} [y] \\ ~ | ^ ` ' \"";
    constexpr const char* german = "Grüße, ½ € ß";
    constexpr const char* russian = "Привет";
    const PlaceRow rows[] = {
        {"us", hello, "AC06+Shift AD03 AC09 AC09 AD09 AB08 SPCE AD02+Shift AD09 AD04 AC09 AC03 AE01+Shift"},
        {"us", ascii,
         "AC01 AE02+Shift AB05 AB09 AB03 SPCE AD11+Shift AB02 AD12+Shift SPCE AD11 AD06 AD12 SPCE BKSL SPCE "
         "TLDE+Shift SPCE BKSL+Shift SPCE AE06+Shift SPCE TLDE SPCE AC11 SPCE AC11+Shift"},
        {"us", german, "AC05+Shift AD04 ? ? AD03 AB08 SPCE ? SPCE ? SPCE ?"},
        {"us", russian, "? ? ? ? ? ?"},
        {"de", hello, "AC06+Shift AD03 AC09 AC09 AD09 AB08 SPCE AD02+Shift AD09 AD04 AC09 AC03 AE01+Shift"},
        // AltGr is Mod5; "^" and "`" are only dead keys there.
        {"de", ascii,
         "AC01 AD01+Mod5 AB05 AB09 AB03 SPCE AE07+Mod5 AB02 AE10+Mod5 SPCE AE08+Mod5 AB01 AE09+Mod5 SPCE "
         "AE11+Mod5 SPCE AD12+Mod5 SPCE LSGT+Mod5 SPCE ? SPCE ? SPCE BKSL+Shift SPCE AE02+Shift"},
        {"de", german, "AC05+Shift AD04 AD11 AE11 AD03 AB08 SPCE AE05+Mod5 SPCE AD03+Mod5 SPCE AE11"},
        {"de", russian, "? ? ? ? ? ?"},
        {"fr", hello, "AC06+Shift AD03 AC09 AC09 AD09 AB07 SPCE AB01+Shift AD09 AD04 AC09 AC03 AB10"},
        // "^" is AltGr+9, not the dead key of AD11; "~" is Shift on TLDE
        // (level 2) rather than AltGr on AE02 (level 3).
        {"fr", ascii,
         "AD01 AE10+Mod5 AB05 AB08+Shift AB03 SPCE AE04+Mod5 AB02 AE12+Mod5 SPCE AE05+Mod5 AD06 AE11+Mod5 "
         "SPCE "
         "AE08+Mod5 SPCE TLDE+Shift SPCE AE06+Mod5 SPCE AE09+Mod5 SPCE AE07+Mod5 SPCE AE04 SPCE AE03"},
        {"fr", german, "AC05+Shift AD04 ? AC02+Mod5 AD03 AB07 SPCE ? SPCE AD03+Mod5 SPCE AC02+Mod5"},
        {"fr", russian, "? ? ? ? ? ?"},
        {"ru", hello, "? ? ? ? ? AB10+Shift SPCE ? ? ? ? ? AE01+Shift"},
        {"ru", ascii,
         "? ? ? AB10 ? SPCE ? ? ? SPCE ? ? ? SPCE BKSL SPCE ? SPCE LSGT+Shift SPCE ? SPCE ? SPCE ? SPCE "
         "AE02+Shift"},
        {"ru", german, "? ? ? ? ? AB10+Shift SPCE ? SPCE ? SPCE ?"},
        {"ru", russian, "AC05+Shift AC06 AB05 AC03 AD05 AB06"},
        // The Latin group is not in effect: its letters are not typed.
        {"us_ru", hello, "? ? ? ? ? AB10+Shift SPCE ? ? ? ? ? AE01+Shift"},
        {"us_ru", ascii,
         "? ? ? AB10 ? SPCE ? ? ? SPCE ? ? ? SPCE BKSL SPCE ? SPCE LSGT+Shift SPCE ? SPCE ? SPCE ? SPCE "
         "AE02+Shift"},
        {"us_ru", german, "? ? ? ? ? AB10+Shift SPCE ? SPCE ? SPCE ?"},
        {"us_ru", russian, "AC05+Shift AC06 AB05 AC03 AD05 AB06"},
        // Caps Lock locked: Shift gives lower case on alphabetic keys; de's
        // ß key gives ẞ under Lock whatever else is held.
        {"us", hello,
         "AC06 AD03+Shift AC09+Shift AC09+Shift AD09+Shift AB08 SPCE AD02 AD09+Shift AD04+Shift "
         "AC09+Shift AC03+Shift AE01+Shift",
         lock_mask},
        {"de", german, "AC05 AD04+Shift AD11+Shift ? AD03+Shift AB08 SPCE AE05+Mod5 SPCE AD03+Mod5 SPCE ?",
         lock_mask},
        {"fr", german,
         "AC05 AD04+Shift ? AC02+Shift+Mod5 AD03+Shift AB07 SPCE ? SPCE AD03+Mod5 SPCE AC02+Shift+Mod5",
         lock_mask},
        {"ru", russian, "AC05 AC06+Shift AB05+Shift AC03+Shift AD05+Shift AB06+Shift", lock_mask},
    };
    for (const PlaceRow& row : rows) {
        KeyboardState state = xkb_state(row.layout);
        state.locked_mods = row.locked;
        EXPECT_EQ(places(xkb_map(row.layout), state, row.text), row.places)
            << row.layout << " \"" << row.text << "\" locked " << int(row.locked);
    }
}

TEST(Locate, PrefersKeysOutsideTheKeypadAndNeverADeadKey)
{
    const KeyboardMap& map = xkb_map("default");
    struct Row {
        char32_t codepoint;
        const char* place;
        ModMask locked;
    };
    const Row rows[] = {
        {U'*', "AE08+Shift", 0},                        // not KP_Multiply, though that needs no Shift
        {U'+', "AE12+Shift", 0}, {U'1', "AE01", 0x10},  // NumLock locked makes KP_1 plain: still the top row
        {U'/', "AB10", 0},       {U'\r', "RTRN", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(places(map, {.locked_mods = row.locked}, std::string(1, static_cast<char>(row.codepoint))),
                  row.place)
            << "U+" << std::hex << int(row.codepoint);
    // fr's minus is AE06's first level, and KP_Subtract's too.
    EXPECT_EQ(places(xkb_map("fr"), {}, "-"), "AE06");
}

TEST(Locate, NeedsAKeyForEachModifier)
{
    Packet modifiers = reply("default", "core_modifier_mapping");
    const int per_modifier = modifiers[1];
    std::fill(modifiers.begin() + 32, modifiers.begin() + 32 + per_modifier, 0);  // no Shift keys
    std::optional<KeyboardMap> map =
        KeyboardMap::from_core(reply("default", "core_keyboard_mapping"), modifiers, 8);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(locate(U'a', *map, {}), (KeyPlace{38, 0, {}}));
    EXPECT_EQ(locate(U'A', *map, {}), std::nullopt);
    EXPECT_EQ(locate(U'!', *map, {}), std::nullopt);
}

// ---------------------------------------------------------------- the planner

using Bindings = std::vector<Binding>;

// The default keymap with `bindings` made, as the server would show them:
// a keysym alone on its keycode in both columns, a second one in column 2.
KeyboardMap bound_map(const Bindings& bindings)
{
    std::vector<std::uint8_t> mapping = reply("default", "core_keyboard_mapping");
    const int columns = mapping[1];
    const auto put = [&](const Binding& b, int column) {
        std::memcpy(mapping.data() + 32 + std::ptrdiff_t{4} * ((b.keycode - 8) * columns + column), &b.keysym,
                    4);
    };
    for (const Binding& b : bindings)
        if (b.level == 0)
            for (int column = 0; column < 2; ++column)
                put(b, column);
    for (const Binding& b : bindings)
        if (b.level == 1)
            put(b, 1);
    return KeyboardMap::from_core(mapping, reply("default", "core_modifier_mapping"), 8).value();
}

TEST(PlanSpareBindings, ReusesTakesRecyclesAndSkips)
{
    const Bindings none;
    const Bindings two = {{8, XK_Select}, {93, XK_Execute}};
    const std::vector<Keycode> evdev_spare = spare_keycodes(xkb_map("default"));
    const std::vector<Keycode> left_after_two(evdev_spare.begin() + 2, evdev_spare.end());
    struct Row {
        const char* what;
        Bindings made;  // on the server, by us (least recently used first)
        std::vector<Keycode> spare;
        std::vector<Keysym> needed;
        std::size_t cap;
        Bindings to_bind;
        Bindings bindings;
        std::vector<Keysym> skipped;
    };
    const Row rows[] = {
        {"free spares, in keycode order",
         none,
         evdev_spare,
         {XK_Select, XK_Execute, XK_KP_0},
         8,
         {{8, XK_Select}, {93, XK_Execute}, {97, XK_KP_0}},
         {{8, XK_Select}, {93, XK_Execute}, {97, XK_KP_0}},
         {}},
        {"a keysym bound before is reused and becomes the most recent",
         two,
         left_after_two,
         {XK_Select, XK_F13},
         8,
         {{97, XK_F13}},
         {{93, XK_Execute}, {8, XK_Select}, {97, XK_F13}},
         {}},
        {"nothing to do", two, left_after_two, {XK_Execute}, 8, {}, {{8, XK_Select}, {93, XK_Execute}}, {}},
        {"at the cap the least recently used is recycled",
         two,
         left_after_two,
         {XK_F13},
         2,
         {{8, XK_F13}},
         {{93, XK_Execute}, {8, XK_F13}},
         {}},
        {"but not one needed now",
         two,
         left_after_two,
         {XK_Select, XK_F13},
         2,
         {{93, XK_F13}},
         {{8, XK_Select}, {93, XK_F13}},
         {}},
        {"skipped when every binding is needed",
         two,
         left_after_two,
         {XK_Select, XK_Execute, XK_F13},
         2,
         {},
         {{8, XK_Select}, {93, XK_Execute}},
         {XK_F13}},
        {"skipped when no keycode is spare", none, {}, {XK_F13, XK_F14}, 8, {}, {}, {XK_F13, XK_F14}},
        {"a keycode of ours is not taken again",
         two,
         {8, 93, 97},
         {XK_F13},
         8,
         {{97, XK_F13}},
         {{8, XK_Select}, {93, XK_Execute}, {97, XK_F13}},
         {}},
        {"spares run out before the cap: recycle",
         two,
         {},
         {XK_F13},
         8,
         {{8, XK_F13}},
         {{93, XK_Execute}, {8, XK_F13}},
         {}},
    };
    for (const Row& row : rows) {
        const SparePlan plan =
            plan_spare_bindings(bound_map(row.made), row.spare, row.made, row.needed, row.cap);
        EXPECT_EQ(plan.to_bind, row.to_bind) << row.what;
        EXPECT_EQ(plan.bindings, row.bindings) << row.what;
        EXPECT_EQ(plan.skipped, row.skipped) << row.what;
    }
}

// Text takes both levels of a keycode: twice the characters in as many
// keycodes, never a letter beside its other case, never a keypad keysym on
// the second level; the cap counts keycodes.
TEST(PlanSpareBindings, TextFillsBothLevelsOfAKeycode)
{
    const Bindings none;
    const std::vector<Keycode> spare = spare_keycodes(xkb_map("default"));
    const Bindings one = {{8, XK_Cyrillic_ZHE}};
    struct Row {
        const char* what;
        Bindings made;
        std::vector<Keysym> needed;
        std::size_t cap;
        Bindings to_bind;
        std::vector<Keysym> skipped;
    };
    const Row rows[] = {
        {"two to a keycode",
         none,
         {XK_Cyrillic_ZHE, XK_Cyrillic_ZE, XK_Cyrillic_I},
         8,
         {{8, XK_Cyrillic_ZHE}, {8, XK_Cyrillic_ZE, 1}, {93, XK_Cyrillic_I}},
         {}},
        {"the free second level of a keycode of ours first",
         one,
         {XK_EuroSign},
         8,
         {{8, XK_EuroSign, 1}},
         {}},
        {"not beside its other case", one, {XK_Cyrillic_zhe}, 8, {{93, XK_Cyrillic_zhe}}, {}},
        {"no keypad keysym on the second level", one, {XK_KP_0}, 8, {{93, XK_KP_0}}, {}},
        {"the cap counts keycodes",
         none,
         {XK_Cyrillic_ZHE, XK_Cyrillic_ZE, XK_Cyrillic_I},
         1,
         {{8, XK_Cyrillic_ZHE}, {8, XK_Cyrillic_ZE, 1}},
         {XK_Cyrillic_I}},
    };
    for (const Row& row : rows) {
        const SparePlan plan = plan_spare_bindings(
            bound_map(row.made),
            std::vector<Keycode>(spare.begin() + static_cast<std::ptrdiff_t>(row.made.size()), spare.end()),
            row.made, row.needed, row.cap, 2);
        EXPECT_EQ(plan.to_bind, row.to_bind) << row.what;
        EXPECT_EQ(plan.skipped, row.skipped) << row.what;
    }
    // A key pressed by its key code gets no Shift: it takes a first level,
    // a fresh keycode here, or a recycled first level.
    const std::vector<Keysym> f13 = {XK_F13};
    EXPECT_EQ(plan_spare_bindings(bound_map(one), std::vector<Keycode>(spare.begin() + 1, spare.end()), one,
                                  f13, 8, 2, f13)
                  .to_bind,
              (Bindings{{93, XK_F13}}));
    const Bindings two_levels = {{8, XK_Cyrillic_ZHE}, {8, XK_Cyrillic_ZE, 1}};
    EXPECT_EQ(plan_spare_bindings(bound_map(two_levels), {}, two_levels, f13, 1, 2, f13).to_bind,
              (Bindings{{8, XK_F13}}));

    // Recycling one level leaves the other: the keycode is written anew with both.
    const Bindings full = {{8, XK_Cyrillic_ZHE}, {8, XK_Cyrillic_ZE, 1}};
    const std::vector<Keysym> needed = {XK_Cyrillic_ZE, XK_Cyrillic_I};
    const SparePlan plan = plan_spare_bindings(bound_map(full), {}, full, needed, 1, 2);
    EXPECT_EQ(plan.to_bind, (Bindings{{8, XK_Cyrillic_I, 0}}));
    EXPECT_EQ(keysyms_of(plan.bindings, 8), (std::array<Keysym, 2>{XK_Cyrillic_I, XK_Cyrillic_ZE}));
}

TEST(PlanSpareBindings, ForgetsBindingsTheKeymapNoLongerShows)
{
    // A new keymap (setxkbmap) dropped both: their keycodes are spare again.
    const Bindings stale = {{8, XK_Select}, {93, XK_Execute}};
    const KeyboardMap& fresh = xkb_map("default");
    const SparePlan plan =
        plan_spare_bindings(fresh, spare_keycodes(fresh), stale, std::vector<Keysym>{XK_Execute}, 8);
    EXPECT_EQ(plan.to_bind, (Bindings{{8, XK_Execute}}));
    EXPECT_EQ(plan.bindings, (Bindings{{8, XK_Execute}}));
}

}  // namespace
}  // namespace glimwerk::x11

namespace glimwerk::x11 {
namespace {

// A binding of ours counts at once: its key is found for the code and the
// character, it is no longer spare, and the planner keeps it.
TEST(KeyboardMapBind, TheBoundKeyIsFoundForItsCodeAndCharacterAndIsNoLongerSpare)
{
    for (const char* layout : {"default", "fr", "ru"}) {
        SCOPED_TRACE(layout);
        KeyboardMap map = fixtures::xkb_map(layout);
        const KeyboardState state = fixtures::xkb_state(layout);
        const std::vector<Keycode> spare = spare_keycodes(map);
        ASSERT_GE(spare.size(), 2u);
        const std::uint8_t f13_code = 124;
        ASSERT_FALSE(key_for_code(map, state.group, f13_code).has_value());
        const char32_t han = U'漢';
        ASSERT_FALSE(locate(han, map, state).has_value());
        const ModMask shift_keys_before = static_cast<ModMask>(map.keys_with_modifier(0).size());

        map.bind(spare[0], XK_F13);
        map.bind(spare[1], xkb_utf32_to_keysym(han));

        EXPECT_EQ(key_for_code(map, state.group, f13_code), spare[0]);
        const auto place = locate(han, map, state);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->keycode, spare[1]);
        EXPECT_EQ(place->modifiers, 0);
        const std::vector<Keycode> left = spare_keycodes(map);
        EXPECT_EQ(left.size(), spare.size() - 2);
        EXPECT_EQ(std::count(left.begin(), left.end(), spare[0]), 0);
        EXPECT_EQ(map.keys_with_modifier(0).size(), shift_keys_before);  // modifiers indexed once, not twice
        const std::vector<Binding> ours = {{spare[0], XK_F13}};
        const std::vector<Keysym> needed = {XK_F13};
        const SparePlan plan = plan_spare_bindings(map, left, ours, needed, 8);
        EXPECT_TRUE(plan.to_bind.empty());
        EXPECT_EQ(plan.bindings, ours);
    }
}

}  // namespace
}  // namespace glimwerk::x11
