// The keyboard model: what it reads from the replies of real layouts, how a
// key's groups and levels are chosen, the state and its events, the core
// fallback, and replies that are cut short or lie about their lengths.
#include "platform/x11/keyboard_map.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "keymap_fixtures.h"

namespace glimwerk::x11 {
namespace {

using fixtures::reply;
using fixtures::xkb_map;
using Packet = std::vector<std::uint8_t>;

// The fixtures use the same numbering for their other keys: 10 is AE01, 50 is LFSH, 66 is CAPS and
// 90 is the keypad's KP0.
constexpr Keycode keycode_ac01 = 38;  // evdev's "A" key

// ---------------------------------------------------------------- the layouts

TEST(KeyboardMap, ReadsEveryCapturedLayout)
{
    // Keycode 8 is the first of the range and still an unused one: it has no name and no groups.
    // Being within min and max therefore does not mean that a key exists.
    for (const std::string& layout : fixtures::layouts) {
        const KeyboardMap& map = xkb_map(layout);
        EXPECT_EQ(map.min_keycode(), 8) << layout;
        EXPECT_EQ(map.max_keycode(), 255) << layout;
        EXPECT_EQ(map.name(keycode_ac01), "AC01") << layout;
        EXPECT_EQ(map.name(10), "AE01") << layout;
        EXPECT_EQ(map.name(8), "") << layout;
        EXPECT_EQ(map.keycode_named("AE10"), Keycode{19}) << layout;
        EXPECT_EQ(map.keycode_named("NONE"), std::nullopt) << layout;
        EXPECT_EQ(map.modifiers(50), shift_mask) << layout << ": LFSH";
        EXPECT_EQ(map.modifiers(66), lock_mask) << layout << ": CAPS";
        // keys_with_modifier takes the modifier's bit number, not its mask: 0 is Shift, and 8 is
        // one past the last modifier and must give an empty range. begin() and end() come from two
        // separate calls, so both calls have to return ranges over the same storage.
        EXPECT_EQ(std::vector<Keycode>(map.keys_with_modifier(0).begin(), map.keys_with_modifier(0).end()),
                  (std::vector<Keycode>{50, 62}))
            << layout << ": Shift is LFSH and RTSH";
        EXPECT_TRUE(map.keys_with_modifier(8).empty());
        EXPECT_EQ(map.groups(keycode_ac01), layout == "us_ru" ? 2 : 1) << layout;
        EXPECT_EQ(map.groups(8), 0) << layout;
        fixtures::xkb_state(layout);
        // The core mapping reply does not say which keycode its first row belongs to, so the
        // caller passes the 8 it asked for.
        EXPECT_TRUE(KeyboardMap::from_core(reply(layout, "core_keyboard_mapping"),
                                           reply(layout, "core_modifier_mapping"), 8))
            << layout << ": the core replies were refused";
    }
}

// One key in one group of a captured layout. The length of `levels` is also the number of levels
// expected of the key's type.
struct KeyRow {
    const char* layout;
    const char* key;
    int group;
    std::vector<Keysym> levels;  // the group's keysym at each level of its type
    // The modifiers the type looks at. Any other modifier must not affect the level.
    ModMask type_mask;
};

TEST(KeyboardMap, GivesEachKeysTypeAndKeysymsPerLevel)
{
    constexpr ModMask level3 = 0x80;    // Mod5
    constexpr ModMask num_lock = 0x10;  // Mod2
    // Keysyms without a name are written as 0x1000000 plus the code point, so 0x10005c2 is U+05C2.
    // The "il" row ends in no_keysym because a type can have four levels while the key has nothing
    // to type at the last one.
    const KeyRow rows[] = {
        {"default", "AC01", 0, {XK_a, XK_A}, shift_mask | lock_mask},
        {"default", "AE01", 0, {XK_1, XK_exclam}, shift_mask},
        {"default", "KP0", 0, {XK_KP_Insert, XK_KP_0}, shift_mask | num_lock},
        {"default", "LFSH", 0, {XK_Shift_L}, 0},
        {"fr", "AE01", 0, {XK_ampersand, XK_1, XK_onesuperior, XK_exclamdown}, shift_mask | level3},
        {"fr", "AD01", 0, {XK_a, XK_A, XK_ae, XK_AE}, shift_mask | lock_mask | level3},
        {"de", "AD06", 0, {XK_z, XK_Z, 0x8fb /* leftarrow */, XK_yen}, shift_mask | lock_mask | level3},
        {"ru", "AC01", 0, {XK_Cyrillic_ef, XK_Cyrillic_EF}, shift_mask | lock_mask},
        {"us_ru", "AC01", 1, {XK_Cyrillic_ef, XK_Cyrillic_EF}, shift_mask | lock_mask},
        {"us_ru", "AC01", 0, {XK_a, XK_A}, shift_mask | lock_mask},
        {"il", "AD01", 0, {XK_slash, XK_Q, 0x10005c2, no_keysym}, shift_mask | lock_mask | level3},
        {"gr",
         "AD02",
         0,
         {XK_Greek_finalsmallsigma, XK_Greek_SIGMA, 0x10003db, 0x10003da},
         shift_mask | lock_mask | level3},
    };
    for (const KeyRow& row : rows) {
        const KeyboardMap& map = xkb_map(row.layout);
        const std::string where = std::string(row.layout) + " " + row.key;
        // A name that is not found turns into keycode 0, which lies below the first keycode of
        // these maps, 8.
        const Keycode keycode = map.keycode_named(row.key).value_or(0);
        const KeyType& type = map.type(keycode, row.group);
        EXPECT_EQ(type.mask, row.type_mask) << where;
        // This has to stop the test, because the loop below indexes row.levels by the type's own
        // level count and would run past the vector if the type had more levels.
        ASSERT_EQ(type.levels, row.levels.size()) << where;
        for (int level = 0; level < type.levels; ++level)
            EXPECT_EQ(map.keysym(keycode, row.group, level), row.levels[level])
                << where << " level " << level;
        // A level past the end of the type must answer no_keysym and not reach on into the keysyms
        // of another group or key.
        EXPECT_EQ(map.keysym(keycode, row.group, type.levels + 4), no_keysym) << where;
    }
}

TEST(KeyType, ModifiersInEffectSelectTheLevel)
{
    // These references point into the maps, so xkb_map must hand out a map that outlives the
    // expression. A map returned by value would leave them dangling.
    const KeyType& alphabetic = xkb_map("default").type(keycode_ac01, 0);
    const KeyType& keypad = xkb_map("default").type(90, 0);
    const KeyType& four_level = xkb_map("fr").type(10, 0);
    struct Row {
        const KeyType& type;
        ModMask mods;
        int level;
    };
    // Modifiers outside the type's mask drop out first: for the four-level type with mask 0x81,
    // 0x85 becomes 0x81 and gives level 3, and Lock alone becomes 0 and gives level 0. A
    // combination the type has no entry for falls back to level 0, as with Shift and Lock together
    // on a letter, or Shift and Num Lock together on the keypad.
    const Row rows[] = {
        {alphabetic, 0, 0},
        {alphabetic, shift_mask, 1},
        {alphabetic, lock_mask, 1},
        {alphabetic, shift_mask | lock_mask, 0},
        {alphabetic, 0x04 /* Control */, 0},
        {keypad, 0x10, 1},
        {keypad, 0x10 | shift_mask, 0},
        {four_level, 0x80, 2},
        {four_level, 0x81, 3},
        {four_level, 0x02 /* Lock */, 0},
        {four_level, 0x85, 3},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.type.level(row.mods), row.level) << "mods " << int(row.mods);
}

TEST(KeyboardMap, IndexesTheCharactersEachLevelTypes)
{
    // The French layout has '&' on two keys at different levels, so the index must search beyond
    // the first level.
    const KeyboardMap& map = xkb_map("fr");
    std::vector<Keycode> keys;
    for (const KeyboardMap::Place& place : map.places_of(U'&'))
        keys.push_back(place.keycode);
    // Comparing whole vectors also fixes the order, lower keycode first, and rules out duplicates.
    // AC08 is seven keys after AC01, so 38 + 7 = 45.
    EXPECT_EQ(keys, (std::vector<Keycode>{10, 45}));  // AE01's first level, AC08's fourth
    // Dead keys have no character: AD11's first level is dead_circumflex.
    for (const KeyboardMap::Place& place : map.places_of(U'^'))
        EXPECT_NE(map.keysym(place.keycode, place.key_group, place.level), XK_dead_circumflex);
    EXPECT_TRUE(map.places_of(U'\u6f22').empty());
}

// ---------------------------------------------------------------- state

TEST(KeyboardState, ComesFromGetStateAndFollowsStateNotify)
{
    // The "default" capture was taken with nothing held, latched or locked, so it equals a
    // value-initialised state.
    EXPECT_EQ(fixtures::xkb_state("default"), KeyboardState{});
    // This capture has its second group locked. Groups count from 0, so both the effective and the
    // locked group read 1.
    const KeyboardState locked = fixtures::xkb_state("us_ru");
    EXPECT_EQ(locked.group, 1);
    EXPECT_EQ(locked.locked_group, 1);

    // The event is applied to the state of another layout and the result is compared as a whole,
    // so the event alone has to bring over whatever the comparison looks at.
    KeyboardState state = fixtures::xkb_state("default");
    EXPECT_TRUE(apply_state_notify(state, reply("us_ru", "xkb_state_notify")));
    EXPECT_EQ(state, locked);
}

TEST(KeyboardState, RefusesWhatIsNotAStateNotifyOrAStateReply)
{
    // The cases below are copies of one good event with a single thing wrong, so that each refusal
    // has one cause.
    Packet notify = reply("us_ru", "xkb_state_notify");
    Packet other_event = notify;
    // All XKB events share one event code, and byte 1 tells them apart, so the parser has to check
    // it before reading any state.
    other_event[1] = 1;  // MapNotify
    Packet bad_group = notify;
    // Byte 13 is the effective group. Groups run from 0 to 3, so 4 is the first value out of
    // range.
    bad_group[13] = 4;
    const Packet rows[] = {other_event, Packet(notify.begin(), notify.end() - 1), bad_group, {}};
    for (const Packet& event : rows) {
        // A fresh state for each packet shows that a refused event leaves the state as it was,
        // with no fields half written.
        KeyboardState state;
        EXPECT_FALSE(apply_state_notify(state, event));
        EXPECT_EQ(state, KeyboardState{});
    }

    const Packet good = reply("us_ru", "xkb_get_state");
    Packet longer = good;
    // Byte 4 is the low byte of the length field in a little-endian reply. The length counts units
    // of four bytes beyond the first 32, so this claims 36 bytes.
    longer[4] = 1;  // says one unit more than it has
    Packet group = good;
    // The effective group is at byte 12 here, one byte earlier than in the event, and 7 is beyond
    // the last group, 3.
    group[12] = 7;
    Packet error = good;
    // The first byte of a packet from the server is 1 for a reply and 0 for an error.
    error[0] = 0;
    for (const Packet& packet : {longer, group, error, Packet(good.begin(), good.end() - 4)})
        EXPECT_EQ(parse_xkb_state(packet), std::nullopt);
}

// ---------------------------------------------------------------- the core fallback

TEST(KeyboardMap, FallsBackToTheCoreKeyboardMapping)
{
    struct Row {
        const char* layout;
        Keycode keycode;
        int group;
        std::vector<Keysym> levels;
        ModMask type_mask;
    };
    // The core reply carries no key types, so the type has to be worked out from the keysyms: a
    // lower and upper case pair gets Shift and Lock, another pair gets Shift alone, and a single
    // keysym gets no modifiers. That is why the keypad key lacks the Num Lock bit it has in the
    // XKB map. Columns one and two are the first group and three and four the second, which is
    // where us_ru has its Cyrillic letters.
    const Row rows[] = {
        {"default", keycode_ac01, 0, {XK_a, XK_A}, shift_mask | lock_mask},
        {"default", 10, 0, {XK_1, XK_exclam}, shift_mask},
        {"default", 50, 0, {XK_Shift_L}, 0},
        {"default", 90, 0, {XK_KP_Insert, XK_KP_0}, shift_mask},
        {"us_ru", keycode_ac01, 1, {XK_Cyrillic_ef, XK_Cyrillic_EF}, shift_mask | lock_mask},
        {"fr", keycode_ac01, 0, {XK_q, XK_Q}, shift_mask | lock_mask},
    };
    for (const Row& row : rows) {
        std::optional<KeyboardMap> map = KeyboardMap::from_core(
            reply(row.layout, "core_keyboard_mapping"), reply(row.layout, "core_modifier_mapping"), 8);
        ASSERT_TRUE(map.has_value()) << row.layout;
        EXPECT_EQ(map->min_keycode(), 8);
        EXPECT_EQ(map->max_keycode(), 255);
        // Key names exist in XKB alone, so a map built from the core replies gives an empty name
        // even for a key in use.
        EXPECT_EQ(map->name(row.keycode), "");
        const KeyType& type = map->type(row.keycode, row.group);
        EXPECT_EQ(type.mask, row.type_mask) << row.layout << " " << int(row.keycode);
        ASSERT_EQ(type.levels, row.levels.size()) << row.layout << " " << int(row.keycode);
        for (int level = 0; level < type.levels; ++level)
            EXPECT_EQ(map->keysym(row.keycode, row.group, level), row.levels[level])
                << row.layout << " " << int(row.keycode) << " level " << level;
        EXPECT_EQ(map->modifiers(50), shift_mask);
        EXPECT_EQ(map->modifiers(92), 0x80);
        EXPECT_EQ(map->groups(8), 0);
    }
}

// A core keymap of its own: keycode 8 with `row`, keysyms per keycode as
// many as the row has; modifier map empty.
std::optional<KeyboardMap> core_map_of(const std::vector<Keysym>& row)
{
    // A 32-byte header is followed by four bytes per keysym. The copy below takes 4 * row.size()
    // bytes straight from the vector, so Keysym must be a 32-bit type.
    Packet mapping(32 + 4 * row.size());
    mapping[0] = 1;
    // The number of columns equals the number of keysyms sent, which makes exactly one row and so
    // a keymap whose only keycode is 8.
    mapping[1] = static_cast<std::uint8_t>(row.size());
    const auto length = static_cast<std::uint32_t>(row.size());
    std::memcpy(mapping.data() + 4, &length, 4);
    std::memcpy(mapping.data() + 32, row.data(), 4 * row.size());
    // There are eight modifiers with one keycode slot each, so 8 bytes or two units of length. A
    // slot of 0 means no key.
    Packet modifiers(32 + 8);
    modifiers[0] = 1;
    modifiers[1] = 1;
    modifiers[4] = 2;
    return KeyboardMap::from_core(mapping, modifiers, 8);
}

TEST(KeyboardMap, FillsEmptyCoreColumnsAsTheCoreProtocolSays)
{
    struct Row {
        std::vector<Keysym> columns;
        int groups;
        std::vector<Keysym> group1;  // per level
    };
    // The last row has an empty first group, but its Cyrillic letters must stay in the second, so
    // the count is still 2. Its list of levels is empty, and just the group count is checked.
    const Row rows[] = {
        {{XK_a}, 1, {XK_a, XK_A}},                        // one letter: lower and upper case
        {{XK_A, 0, XK_b}, 2, {XK_a, XK_A}},               // an upper-case letter alone: both
        {{XK_1}, 1, {XK_1}},                              // no case: one level
        {{XK_a, XK_A, XK_Cyrillic_ef}, 2, {XK_a, XK_A}},  // group 2's second column missing
        {{0, 0, XK_Cyrillic_ef, XK_Cyrillic_EF}, 2, {}},
    };
    for (const Row& row : rows) {
        std::optional<KeyboardMap> map = core_map_of(row.columns);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->groups(8), row.groups) << row.columns[0];
        for (std::size_t level = 0; level < row.group1.size(); ++level)
            EXPECT_EQ(map->keysym(8, 0, static_cast<int>(level)), row.group1[level]) << row.columns[0];
    }
    // The third column stands alone in group 2, so it is filled up like a lone letter in group 1:
    // lower case at level 0, upper case at level 1. The same columns passed the has_value check in
    // the loop, so the dereference holds.
    EXPECT_EQ(core_map_of({XK_a, XK_A, XK_Cyrillic_ef})->keysym(8, 1, 1), XK_Cyrillic_EF);
}

TEST(KeyboardMap, RefusesCoreRepliesThatDoNotAddUp)
{
    const Packet& mapping = reply("default", "core_keyboard_mapping");
    const Packet& modifiers = reply("default", "core_modifier_mapping");
    // The unchanged pair must be accepted first, or the refusals below would prove nothing about
    // the single change in each.
    ASSERT_TRUE(KeyboardMap::from_core(mapping, modifiers, 8));
    Packet no_columns = mapping;
    // The number of keycodes is the number of keysyms divided by this byte, so 0 leaves no answer
    // and must be caught before the division.
    no_columns[1] = 0;
    Packet odd_columns = mapping;
    odd_columns[1] = 9;  // 248 * 7 keysyms are no whole number of rows of 9
    Packet beyond = modifiers;
    // Byte 32 is the first slot after the header. A 0 there would be an empty slot, but 7 names a
    // key below the first keycode, 8.
    beyond[32] = 7;  // below the first keycode
    Packet short_modifiers = modifiers;
    // Five slots for each of eight modifiers claim 40 bytes of keycodes, more than the reply's
    // length covers.
    short_modifiers[1] = 5;
    // The packets are held by reference, so the changed copies above must live as long as the
    // rows.
    struct Row {
        const char* what;
        const Packet& mapping;
        const Packet& modifiers;
        Keycode first;
    };
    // With 9 as the first keycode, the 248 rows would end at 9 + 247 = 256, one more than a
    // keycode can hold.
    const Row rows[] = {
        {"no keysyms per keycode", no_columns, modifiers, 8},
        {"a row cut in two", odd_columns, modifiers, 8},
        {"a modifier key outside the keycodes", mapping, beyond, 8},
        {"more modifier keys than sent", mapping, short_modifiers, 8},
        {"keycodes beyond 255", mapping, modifiers, 9},
        {"the replies swapped", modifiers, mapping, 8},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(KeyboardMap::from_core(row.mapping, row.modifiers, row.first).has_value()) << row.what;
}

// ---------------------------------------------------------------- lying XKB replies

// A GetMap reply of our own, to say things no server would.
struct MapShape {
    struct Type {
        std::uint8_t mask, levels;
        std::vector<std::array<std::uint8_t, 3>> entries;  // active, mods, level
        bool preserve = false;
    };
    struct Key {
        // The type's index for each of up to four groups. Entries past the key's group count have
        // no meaning.
        std::array<std::uint8_t, 4> types{};
        // The low four bits are the number of groups. 0x40 clamps and 0x80 redirects a group out
        // of range, with the target group, counted from 0, in bits 4 and 5; neither bit means
        // wrap.
        std::uint8_t info = 1;  // one group, wrapped
        // Keysyms per group. An honest key has groups times width of them: 2 * 2 = 4 for the
        // second default key.
        std::uint8_t width = 1;
        std::vector<Keysym> syms;
    };
    Keycode min = 8, max = 11;
    std::uint16_t present = 0x07;  // key types, key syms, modifier map
    std::vector<Type> types = {{0, 1, {}}, {shift_mask, 2, {{1, shift_mask, 1}}}};
    // One key per keycode from `min` to `max`, so four for 8 to 11. The third key's last group
    // uses the two-level type although the key is one keysym wide, and the map must accept that.
    std::vector<Key> keys = {
        {{1}, 1, 2, {XK_a, XK_A}},
        {{0, 1}, 2 | 0x40, 2, {XK_b, 0, XK_Cyrillic_be, XK_Cyrillic_BE}},  // clamped
        {{0, 0, 1}, 3 | 0x80 | 0x10, 1, {XK_1, XK_2, XK_3}},               // redirected to group 2
        {{}, 0, 0, {}},
    };
    std::vector<std::array<std::uint8_t, 2>> modmap = {{8, 0x01}};
    int total_syms_more = 0;  // added to the true count
};

// Writes the reply front to back in the order the protocol fixes, in the host's byte order. The
// counts come from the shape, so a test makes the reply lie by changing the shape. The default
// shape gives a 40-byte header, 24 bytes of types, 68 of keys and 4 of modifier map: 136 bytes, so
// a length of (136 - 32) / 4 = 26.
Packet map_reply(const MapShape& shape)
{
    Packet body;
    auto u8 = [&](unsigned v) { body.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](unsigned v) {
        const auto value = static_cast<std::uint16_t>(v);
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(&value),
                    reinterpret_cast<const std::uint8_t*>(&value) + 2);
    };
    auto u32 = [&](std::uint32_t v) {
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(&v),
                    reinterpret_cast<const std::uint8_t*>(&v) + 4);
    };
    auto pad4 = [&] {
        while (body.size() % 4)
            u8(0);
    };
    // The true sum is 2 + 4 + 3 = 9 for the default keys. `total_syms_more` shifts the announced
    // total while the keysyms written stay the same.
    std::size_t total_syms = shape.total_syms_more;
    for (const MapShape::Key& key : shape.keys)
        total_syms += key.syms.size();
    // The comma operator evaluates from left to right, so the fields go out in the order they are
    // written here.
    u8(1), u8(3), u16(0), u32(0);  // reply, device 3, sequence, length set below
    u16(0), u8(shape.min), u8(shape.max), u16(shape.present);
    u8(0), u8(shape.types.size()), u8(shape.types.size());
    u8(shape.min), u16(total_syms), u8(shape.keys.size());
    u8(0), u16(0), u8(0);                            // actions
    // Each triple is first key, number of keys and total entries. Only the total is set here, so a
    // parser has to size these parts by the total and not by the number of keys.
    u8(0), u8(0), u8(shape.present & 0x20 ? 1 : 0);  // behaviors
    u8(0), u8(0), u8(shape.present & 0x08 ? 1 : 0);  // explicit components
    u8(0), u8(0), u8(shape.modmap.size());
    u8(0), u8(0), u8(0), u8(0);           // virtual modifier map, pad
    // A bit mask, not a count: the two bits of 0x3 announce two bytes in the virtual modifier
    // part.
    u16(shape.present & 0x40 ? 0x3 : 0);  // two virtual modifiers
    for (const MapShape::Type& type : shape.types) {
        u8(type.mask), u8(type.mask), u16(0), u8(type.levels), u8(type.entries.size()), u8(type.preserve),
            u8(0);
        for (const auto& entry : type.entries)
            u8(entry[0]), u8(entry[1]), u8(entry[2]), u8(entry[1]), u16(0), u16(0);
        // A type with this flag has one more four-byte record per entry after the entries, and a
        // parser must step over them to find the next type.
        if (type.preserve)
            for (std::size_t i = 0; i < type.entries.size(); ++i)
                u32(0);
    }
    for (const MapShape::Key& key : shape.keys) {
        for (std::uint8_t type : key.types)
            u8(type);
        u8(key.info), u8(key.width), u16(key.syms.size());
        for (Keysym sym : key.syms)
            u32(sym);
    }
    // The parts follow the protocol's order and not that of their bits: behaviors (0x20), virtual
    // modifiers (0x40), explicit components (0x08), then the modifier map (0x04).
    if (shape.present & 0x20)
        u8(shape.min), u8(1), u8(0), u8(0);  // one behavior
    if (shape.present & 0x40) {
        u8(0x08), u8(0x10);  // the two virtual modifiers' real ones
        pad4();
    }
    if (shape.present & 0x08) {
        u8(shape.min), u8(0);  // one explicit component
        pad4();
    }
    // Written whatever `present` says, so the row without a modifier map differs in the header's
    // bit alone.
    for (const auto& entry : shape.modmap)
        u8(entry[0]), u8(entry[1]);
    pad4();
    // The division is exact because the padding keeps the body a multiple of four. The header is
    // 40 bytes, so its last 8 already count towards the length.
    const auto length = static_cast<std::uint32_t>((body.size() - 32) / 4);
    std::memcpy(body.data() + 4, &length, 4);
    return body;
}

// The GetNames reply for keycodes 8..11, names "K008".."K011", with the
// parts before the key names that `which` adds.
Packet names_reply(std::uint32_t which = 1 << 9, Keycode first = 8, int count = 4, Keycode max = 11)
{
    // The counts in this header stay the same whatever `which` asks for. They take effect where
    // the matching bit is set, and the fields left at zero announce no aliases and no radio
    // groups.
    Packet body(32);
    body[0] = 1;
    std::memcpy(body.data() + 8, &which, 4);
    body[12] = 8, body[13] = max, body[14] = 2;  // two key types
    body[15] = 0x3;                              // two group names
    const std::uint16_t vmods = 0x1;
    std::memcpy(body.data() + 16, &vmods, 2);
    body[18] = first, body[19] = static_cast<std::uint8_t>(count);
    const std::uint32_t indicators = 0x7;
    std::memcpy(body.data() + 20, &indicators, 4);
    // The filler 0xaa cannot pass for a key name, so a parser that skips the wrong number of atoms
    // ends up with names the tests do not expect.
    auto atoms = [&](int n) { body.insert(body.end(), std::size_t{4} * static_cast<std::size_t>(n), 0xaa); };
    // The lowest six bits stand for one atom each, so the number of bits set is the number of
    // atoms.
    atoms(std::popcount(which & 0x3f));
    if (which & (1 << 6))
        atoms(2);
    if (which & (1 << 7)) {
        // One byte per type gives its number of level names, padded to four bytes. The atoms that
        // follow are their sum, 1 + 2 = 3.
        body.insert(body.end(), {1, 2, 0, 0});  // levels of the two types, padded
        atoms(3);
    }
    if (which & (1 << 8))
        atoms(3);
    // Virtual modifier and group names come before the key names in the reply although their bits,
    // 11 and 12, are higher than the key names' bit 9.
    if (which & (1 << 11))
        atoms(1);
    if (which & (1 << 12))
        atoms(2);
    for (int i = 0; i < count; ++i) {
        // A key name takes exactly four bytes with no terminator, so the number is padded to three
        // digits: 8 gives K008 and 10 gives K010.
        const std::string name = "K" + std::string(i + first < 10 ? "00" : "0") + std::to_string(i + first);
        body.insert(body.end(), name.begin(), name.end());
    }
    const auto length = static_cast<std::uint32_t>((body.size() - 32) / 4);
    std::memcpy(body.data() + 4, &length, 4);
    return body;
}

TEST(KeyboardMap, WrapsClampsOrRedirectsAGroupBeyondTheKeys)
{
    std::optional<KeyboardMap> map = KeyboardMap::from_xkb(map_reply({}), names_reply());
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->name(9), "K009");
    EXPECT_EQ(map->modifiers(8), shift_mask);
    struct Row {
        Keycode keycode;
        GroupOverflow overflow;
        std::vector<int> key_group;  // for effective groups 0..3
    };
    // Keycode 10 has three groups, so effective group 3 is out of range and goes to its redirect
    // target, 1. Keycode 9 has two groups and holds groups 2 and 3 at its last, 1. A key without
    // groups must answer -1, as there is nothing to wrap to.
    const Row rows[] = {
        {8, GroupOverflow::wrap, {0, 0, 0, 0}},
        {9, GroupOverflow::clamp, {0, 1, 1, 1}},
        {10, GroupOverflow::redirect, {0, 1, 2, 1}},
        {11, GroupOverflow::wrap, {-1, -1, -1, -1}},  // no groups at all
    };
    for (const Row& row : rows) {
        EXPECT_EQ(map->overflow(row.keycode), row.overflow) << int(row.keycode);
        for (int group = 0; group < 4; ++group)
            EXPECT_EQ(map->key_group(row.keycode, group), row.key_group[group])
                << "keycode " << int(row.keycode) << " group " << group;
    }
    // Keysyms lie group after group, width by width: group 1, level 1 of a key two wide is index 1
    // * 2 + 1 = 3, and group 2 of a key one wide is index 2.
    EXPECT_EQ(map->keysym(9, 1, 1), XK_Cyrillic_BE);
    EXPECT_EQ(map->keysym(10, 2, 0), XK_3);
}

TEST(KeyboardMap, ReadsPastPartsItDidNotAskFor)
{
    MapShape shape;
    shape.present |= 0x08 | 0x20 | 0x40;  // explicit components, behaviors, virtual modifiers
    std::optional<KeyboardMap> map = KeyboardMap::from_xkb(map_reply(shape), names_reply());
    ASSERT_TRUE(map.has_value());
    // The modifier map comes after all the optional parts, so a wrong size for any of them would
    // shift it and lose this entry.
    EXPECT_EQ(map->modifiers(8), shift_mask);
    // The first value sets all fourteen name bits, the second leaves out the highest, and the last
    // two join the key names with a single part in front of them.
    for (std::uint32_t which : {0x3fffu, 0x1fffu, (1u << 9) | (1u << 7), (1u << 9) | (1u << 12)}) {
        map = KeyboardMap::from_xkb(map_reply({}), names_reply(which));
        ASSERT_TRUE(map.has_value()) << std::hex << which;
        // The last key's name is checked because it shows both that the skip was right and that
        // the names were read to the end.
        EXPECT_EQ(map->name(11), "K011") << std::hex << which;
    }
}

TEST(KeyboardMap, RefusesXkbRepliesThatLie)
{
    struct Row {
        const char* what;
        void (*change)(MapShape&);
    };
    // The total of keysyms is summed after the change, so a dropped keysym upsets nothing but its
    // own key: 1 group * 2 wide needs 2 and finds 1. A fifth key would be keycode 12, beyond the
    // last, 11.
    const Row rows[] = {
        {"a key with five groups", [](MapShape& s) { s.keys[0].info = 5; }},
        {"fewer keysyms than groups times width", [](MapShape& s) { s.keys[0].syms.pop_back(); }},
        {"a group of a type that does not exist", [](MapShape& s) { s.keys[0].types[0] = 2; }},
        {"a total of keysyms that is not the sum", [](MapShape& s) { s.total_syms_more = 1; }},
        {"more keys than keycodes", [](MapShape& s) { s.keys.push_back({}); }},
        {"a map entry beyond the type's levels", [](MapShape& s) { s.types[1].entries[0][2] = 2; }},
        {"a type without levels", [](MapShape& s) { s.types[0].levels = 0; }},
        {"a modifier on a keycode beyond the last", [](MapShape& s) { s.modmap[0][0] = 12; }},
        {"no modifier map", [](MapShape& s) { s.present = 0x03; }},
        {"no key types", [](MapShape& s) { s.present = 0x06; }},
        {"a last keycode below the first", [](MapShape& s) { s.max = 7, s.min = 8; }},
    };
    ASSERT_TRUE(KeyboardMap::from_xkb(map_reply({}), names_reply()));
    for (const Row& row : rows) {
        MapShape shape;
        row.change(shape);
        EXPECT_FALSE(KeyboardMap::from_xkb(map_reply(shape), names_reply()).has_value()) << row.what;
    }

    struct NamesRow {
        const char* what;
        Packet names;
    };
    // The first packet still holds the name bytes but lacks bit 9 that announces them. The second
    // runs from 9 to 9 + 4 - 1 = 12, past its own maximum of 11. The third is sound in itself but
    // gives a maximum of 12 where the map says 11.
    const NamesRow names_rows[] = {
        {"no key names", names_reply(1 << 8)},
        {"names beyond the last keycode", names_reply(1 << 9, 9, 4)},
        {"another keymap's keycodes", names_reply(1 << 9, 8, 4, 12)},
    };
    for (const NamesRow& row : names_rows)
        EXPECT_FALSE(KeyboardMap::from_xkb(map_reply({}), row.names).has_value()) << row.what;
}

// Cut after `size` bytes, with the length field telling the truth about
// the cut, so that only the counts inside can lie.
Packet cut(const Packet& packet, std::size_t size)
{
    // `size` must be at least 32, a multiple of four and no more than the packet's size. Below 32
    // the subtraction would wrap around, and below 8 the copy would write past the vector.
    Packet part(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size));
    const auto length = static_cast<std::uint32_t>((size - 32) / 4);
    std::memcpy(part.data() + 4, &length, 4);
    return part;
}

TEST(KeyboardMap, RefusesEveryCutOfARealReply)
{
    for (const char* layout : {"default", "us_ru", "fr"}) {
        const Packet& map = reply(layout, "xkb_get_map");
        const Packet& names = reply(layout, "xkb_get_names");
        ASSERT_TRUE(KeyboardMap::from_xkb(map, names)) << layout;
        // Steps of four are enough, since the length field cannot express any other size.
        for (std::size_t size = 32; size < map.size(); size += 4)
            EXPECT_FALSE(KeyboardMap::from_xkb(cut(map, size), names)) << layout << " map cut at " << size;
        for (std::size_t size = 32; size < names.size(); size += 4)
            EXPECT_FALSE(KeyboardMap::from_xkb(map, cut(names, size))) << layout << " names cut at " << size;
        // The length field lying in either direction, and a packet torn
        // inside its header.
        for (std::size_t size :
             {std::size_t{0}, std::size_t{7}, std::size_t{31}, map.size() - 1, map.size() - 4})
            EXPECT_FALSE(KeyboardMap::from_xkb(Packet(map.begin(), map.begin() + size), names))
                << layout << " " << size << " bytes with the length of all";
        // Trailing bytes are refused as well: the size must match the length field exactly and not
        // merely cover it.
        Packet longer = map;
        longer.insert(longer.end(), 4, 0);
        EXPECT_FALSE(KeyboardMap::from_xkb(longer, names)) << layout << " four bytes more than its length";
    }
}

// Whatever one byte says, the parsers read nothing past what they were
// given (the asan preset checks it) and answer with a model or none. The
// bytes changed are those of counts, types and the first keys' headers,
// and of the modifier map at the end; the keysyms and names between only
// change what the keys type.
TEST(KeyboardMap, SurvivesAnyByteChanged)
{
    const Packet& map = reply("us_ru", "xkb_get_map");
    const Packet& names = reply("us_ru", "xkb_get_names");
    constexpr std::size_t head = 1536;
    constexpr std::size_t tail = 128;
    constexpr std::size_t header = 40;
    // This keeps the loop's jump to the tail a forward one. With a smaller reply, size minus tail
    // would lie before `head`, and the loop would go back and never end.
    ASSERT_GT(map.size(), head + tail);
    int refused = 0;
    // Walks bytes 0 to 1535, then jumps to the last 128.
    for (std::size_t at = 0; at < map.size(); at = at + 1 == head ? map.size() - tail : at + 1) {
        for (const std::uint8_t value : {std::uint8_t{0xff}, std::uint8_t{0x00}}) {
            // Zeros are tried in the 40 header bytes alone, where the counts and the `present`
            // bits are.
            if (value == 0 && at >= header)
                continue;
            // A new copy each time keeps it to one wrong byte, in a buffer of the reply's own
            // size, so that a read past the end is one the sanitizer can see.
            Packet changed = map;
            changed[at] = value;
            refused += !KeyboardMap::from_xkb(changed, names).has_value();
        }
    }
    // Covers the 32-byte header of the names reply and the 32 bytes after it.
    for (std::size_t at = 0; at < 64; ++at) {
        Packet changed = names;
        changed[at] = 0xff;
        refused += !KeyboardMap::from_xkb(map, changed).has_value();
    }
    // Some changes are harmless, such as those to the sequence number, so no exact count is
    // expected. The check shows merely that the changed bytes do reach the parsers' tests.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace glimwerk::x11
