// Reads the keymap replies field by field through ByteReader, checking every
// count and index against what the packet holds, and indexes the keymap's
// characters for lookups by code point.
#include "platform/x11/keyboard_map.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>

#include "platform/x11/xkb_protocol.h"

namespace glimwerk::x11 {
namespace {

constexpr std::uint8_t reply_code = 1;
constexpr std::size_t reply_header_size = 32;
constexpr std::size_t event_size = 32;

// The body of a reply, read from byte 8 on (after code, detail, sequence
// and length); `detail` gets the second byte. Nullopt when the packet is no
// reply or its length field disagrees with its size.
std::optional<ByteReader> reply_body(Bytes packet, std::uint8_t& detail)
{
    ByteReader in(packet);
    const std::uint8_t code = in.u8();
    detail = in.u8();
    in.skip(2);
    const std::uint32_t length = in.u32();
    // The size test stands before the subtraction, which would wrap for a packet shorter than 32
    // bytes. The length field counts four-byte units after the header, so a 44-byte reply must say
    // 3. The remainder test is needed as well, since the division alone would let 45 bytes pass as
    // 3.
    if (!in.ok() || code != reply_code || packet.size() < reply_header_size ||
        (packet.size() - reply_header_size) / 4 != length || packet.size() % 4 != 0)
        return std::nullopt;
    return in;
}

KeyType one_level_type() { return KeyType{}; }

// Lock is outside the mask, so Shift with Lock still selects level 1.
KeyType two_level_type() { return KeyType{shift_mask, 2, {{shift_mask, 1}}}; }

// Lower case with neither modifier or both, upper case with one.
KeyType alphabetic_type() { return KeyType{shift_mask | lock_mask, 2, {{shift_mask, 1}, {lock_mask, 1}}}; }

// A digit maps to itself both ways, so the results are equal; for a letter they differ whichever
// case is passed in.
bool has_case(Keysym keysym) { return xkb_keysym_to_lower(keysym) != xkb_keysym_to_upper(keysym); }

}  // namespace

int KeyType::level(ModMask mods) const
{
    // Modifiers outside the mask must go first, because entries are compared for equality. With
    // the alphabetic type, Shift, Lock and Control are 1 | 2 | 4 = 7; masked with 3 that leaves 3,
    // which matches neither entry and gives level 0.
    mods &= mask;
    for (const Entry& entry : entries)
        if (entry.mods == mods)
            return entry.level;
    return 0;
}

// ---------------------------------------------------------------- state

std::optional<KeyboardState> parse_xkb_state(Bytes get_state_reply)
{
    std::uint8_t device;
    std::optional<ByteReader> in = reply_body(get_state_reply, device);
    if (!in)
        return std::nullopt;
    KeyboardState state;
    in->skip(1);  // the modifiers in effect: the parts below make them
    state.base_mods = in->u8();
    state.latched_mods = in->u8();
    state.locked_mods = in->u8();
    state.group = in->u8();
    state.locked_group = in->u8();
    // Base and latched groups are signed on the wire, so the 16 bits are reinterpreted: 0xffff
    // becomes -1.
    state.base_group = static_cast<std::int16_t>(in->u16());
    state.latched_group = static_cast<std::int16_t>(in->u16());
    if (!in->ok() || state.group >= xkb::max_groups || state.locked_group >= xkb::max_groups)
        return std::nullopt;
    return state;
}

bool apply_state_notify(KeyboardState& state, Bytes event)
{
    if (event.size() != event_size)
        return false;
    ByteReader in(event);
    in.skip(1);  // the extension's event code
    if (in.u8() != xkb::state_notify)
        return false;
    in.skip(2 + 4 + 1 + 1);  // sequence, time, device, modifiers in effect
    // Filled apart and copied over at the end: a bad group is found after the modifiers are read,
    // when writing straight into `state` would have left it half changed.
    KeyboardState next;
    next.base_mods = in.u8();
    next.latched_mods = in.u8();
    next.locked_mods = in.u8();
    next.group = in.u8();
    next.base_group = static_cast<std::int16_t>(in.u16());
    next.latched_group = static_cast<std::int16_t>(in.u16());
    // The locked group comes last here, while the XkbGetState reply has it right after the
    // effective group.
    next.locked_group = in.u8();
    if (!in.ok() || next.group >= xkb::max_groups || next.locked_group >= xkb::max_groups)
        return false;
    state = next;
    return true;
}

// ---------------------------------------------------------------- XKB map

struct KeyboardMap::Reader {
    // Must run before key_syms(), which checks the keys' type indices against the types read here.
    static bool key_types(ByteReader& in, int count, KeyboardMap& map);
    static bool key_syms(ByteReader& in, int first, int count, std::uint16_t total, KeyboardMap& map);
    static bool key_names(Bytes get_names_reply, KeyboardMap& map);
};

// A type takes eight fixed bytes, eight more per entry and, when `preserve` is set, another four
// per entry, which are skipped. The reader must end exactly behind the last type, as the keysyms
// follow.
bool KeyboardMap::Reader::key_types(ByteReader& in, int count, KeyboardMap& map)
{
    map.types_.resize(count);
    for (KeyType& type : map.types_) {
        type.mask = in.u8();
        in.skip(3);  // real and virtual modifiers: the mask above is their sum
        type.levels = in.u8();
        const int entries = in.u8();
        const bool preserve = in.u8() != 0;
        in.skip(1);
        for (int i = 0; i < entries; ++i) {
            const bool active = in.u8() != 0;
            const ModMask mods = in.u8();
            const std::uint8_t level = in.u8();
            in.skip(5);
            // Inactive entries are checked too. Refusing the level here keeps what level() returns
            // below type.levels.
            if (level >= type.levels)
                return false;
            // An inactive entry names a virtual modifier that no real modifier carries. Its mask
            // lacks that modifier, so keeping the entry could make level() match on the remaining
            // ones alone.
            if (active)
                type.entries.push_back({mods, level});
        }
        if (preserve)
            in.skip(std::size_t{4} * entries);
        if (type.levels == 0)
            return false;
    }
    return in.ok();
}

// Appends the keysyms of `count` keys from `first` on to keysyms_. Keys outside that range keep
// zero groups, so lookups find nothing on them.
bool KeyboardMap::Reader::key_syms(ByteReader& in, int first, int count, std::uint16_t total,
                                   KeyboardMap& map)
{
    if (first < map.min_keycode_ || first + count - 1 > map.max_keycode_)
        return false;
    for (int i = 0; i < count; ++i) {
        Key& key = map.keys_[first - map.min_keycode_ + i];
        for (std::uint8_t& type : key.types)
            type = in.u8();
        const std::uint8_t info = in.u8();
        key.width = in.u8();
        const std::uint16_t syms = in.u16();
        key.groups = info & xkb::group_count_bits;
        // keysym() computes positions from groups and width, so the count must be their product.
        // With 2 groups of width 4 a key has 8 keysyms, and level 1 of group 1 is at first_keysym
        // + 1 * 4 + 1.
        if (key.groups > xkb::max_groups || syms != key.groups * key.width)
            return false;
        // type() indexes types_ without a check of its own, so a bad index must be refused here.
        // Slots past the key's own groups need no check, since type() does not read them.
        for (int g = 0; g < key.groups; ++g)
            if (key.types[g] >= map.types_.size())
                return false;
        switch (info & xkb::out_of_range_bits) {
        case xkb::clamp_into_range: key.overflow = GroupOverflow::clamp; break;
        case xkb::redirect_into_range: key.overflow = GroupOverflow::redirect; break;
        default: key.overflow = GroupOverflow::wrap; break;
        }
        key.redirect_to = (info >> xkb::redirect_group_shift) & 3;
        // key_group() returns this value as it is, so a target the key lacks is replaced by its
        // first group.
        if (key.redirect_to >= key.groups)
            key.redirect_to = 0;
        key.first_keysym = static_cast<std::uint32_t>(map.keysyms_.size());
        for (int s = 0; s < syms && in.ok(); ++s)
            map.keysyms_.push_back(in.u32());
    }
    // The total in the header must agree with the sum of the keys' own counts; this relies on
    // keysyms_ being empty at the start.
    return in.ok() && map.keysyms_.size() == total;
}

// Reads the fixed counts, then walks the variable parts: types, keysyms and the modifier map are
// kept, the others are measured and skipped. The key names come from the second reply. index()
// runs last because it reads the finished keys, and a failure at any step discards the whole map.
std::optional<KeyboardMap> KeyboardMap::from_xkb(Bytes get_map_reply, Bytes get_names_reply)
{
    std::uint8_t device;
    std::optional<ByteReader> in = reply_body(get_map_reply, device);
    if (!in)
        return std::nullopt;
    KeyboardMap map;
    in->skip(2);
    map.min_keycode_ = in->u8();
    map.max_keycode_ = in->u8();
    const std::uint16_t present = in->u16();
    const int first_type = in->u8();
    const int types = in->u8();
    const int total_types = in->u8();
    const int first_key_sym = in->u8();
    const std::uint16_t total_syms = in->u16();
    const int key_syms = in->u8();
    in->skip(1);
    const std::uint16_t total_actions = in->u16();
    const int key_actions = in->u8();
    in->skip(2);
    const int total_behaviors = in->u8();
    in->skip(2);
    const int total_explicit = in->u8();
    in->skip(2);
    const int total_modmap = in->u8();
    in->skip(2);
    const int total_vmodmap = in->u8();
    in->skip(1);
    const std::uint16_t virtual_mods = in->u16();
    constexpr std::uint16_t needed = xkb::key_types | xkb::key_syms | xkb::modifier_map;
    // Keys refer to types by number, so the list must start at type 0 and be complete. Keycodes
    // below 8 do not exist in X, and the order of minimum and maximum keeps the size computed
    // below positive.
    if (!in->ok() || map.min_keycode_ < 8 || map.min_keycode_ > map.max_keycode_ ||
        (present & needed) != needed || first_type != 0 || types != total_types)
        return std::nullopt;
    map.keys_.resize(map.max_keycode_ - map.min_keycode_ + 1);

    // The parts in the order the server writes them.
    if (!Reader::key_types(*in, types, map) ||
        !Reader::key_syms(*in, first_key_sym, key_syms, total_syms, map))
        return std::nullopt;
    // The modifier map lies behind this part, so its size has to be exact: one count byte per key,
    // padding to four bytes, then eight bytes per action. Five keys with three actions in total
    // take 5 + 3 + 24 = 32 bytes.
    if (present & xkb::key_actions) {
        in->skip(key_actions);
        in->align4();
        in->skip(std::size_t{8} * total_actions);
    }
    if (present & xkb::key_behaviors)
        in->skip(std::size_t{4} * total_behaviors);
    if (present & xkb::virtual_mods) {
        // One byte follows for each bit set: 0x0013 has three, so three bytes and one of padding.
        in->skip(std::popcount(virtual_mods));
        in->align4();
    }
    if (present & xkb::explicit_components) {
        in->skip(std::size_t{2} * total_explicit);
        in->align4();
    }
    for (int i = 0; i < total_modmap; ++i) {
        const Keycode keycode = in->u8();
        const ModMask mods = in->u8();
        // The keycode becomes an index into keys_, so one outside the map's range rejects the
        // reply.
        if (keycode < map.min_keycode_ || keycode > map.max_keycode_)
            return std::nullopt;
        map.keys_[keycode - map.min_keycode_].modifiers |= mods;
    }
    in->align4();
    if (present & xkb::virtual_mod_map)
        in->skip(std::size_t{4} * total_vmodmap);
    if (!in->ok() || !Reader::key_names(get_names_reply, map))
        return std::nullopt;
    map.index();
    return map;
}

// The key names sit behind several lists of varying length. Their sizes are worked out from the
// counts and bit masks in the header, and a wrong sum would make other bytes pass for names.
bool KeyboardMap::Reader::key_names(Bytes get_names_reply, KeyboardMap& map)
{
    std::uint8_t device;
    std::optional<ByteReader> in = reply_body(get_names_reply, device);
    if (!in)
        return false;
    const std::uint32_t which = in->u32();
    const Keycode min_keycode = in->u8();
    const Keycode max_keycode = in->u8();
    const int key_types = in->u8();
    const int group_names = std::popcount(in->u8());
    const int virtual_mod_names = std::popcount(in->u16());
    const int first_key = in->u8();
    const int keys = in->u8();
    const int indicator_names = std::popcount(in->u32());
    in->skip(8);  // radio groups, key aliases, level names: they come after the key names
    // Names are stored by keycode, so their range must lie inside the map's. A different minimum
    // or maximum means the two replies do not describe the same keymap.
    if (!in->ok() || !(which & xkb::key_names) || min_keycode != map.min_keycode_ ||
        max_keycode != map.max_keycode_ || first_key < map.min_keycode_ ||
        first_key + keys - 1 > map.max_keycode_)
        return false;

    // The lists before the key names, atoms (four bytes) but for the
    // levels per key type.
    constexpr std::uint32_t single_atoms = xkb::keycodes_name | xkb::geometry_name | xkb::symbols_name |
                                           xkb::phys_symbols_name | xkb::types_name | xkb::compat_name;
    // One atom per bit set: three of these bits mean 12 bytes to skip.
    std::size_t atoms = std::popcount(which & single_atoms);
    if (which & xkb::key_type_names)
        atoms += key_types;
    in->skip(4 * atoms);
    // The count bytes have to be read, since their sum gives the number of atoms behind them.
    // Types with 1, 2 and 2 levels take three count bytes, one byte of padding and five atoms, 24
    // bytes in all.
    if (which & xkb::kt_level_names) {
        std::size_t level_names = 0;
        for (int i = 0; i < key_types; ++i)
            level_names += in->u8();
        in->align4();
        in->skip(4 * level_names);
    }
    // A list counts only when `which` has its bit; one that was not sent takes no room, whatever
    // its count says.
    atoms = 0;
    if (which & xkb::indicator_names)
        atoms += indicator_names;
    if (which & xkb::virtual_mod_names)
        atoms += virtual_mod_names;
    if (which & xkb::group_names)
        atoms += group_names;
    in->skip(4 * atoms);

    for (int i = 0; i < keys; ++i) {
        const Bytes name = in->bytes(4);
        if (!name.empty())
            std::copy(name.begin(), name.end(), map.keys_[first_key - map.min_keycode_ + i].name.begin());
    }
    return in->ok();
}

// ---------------------------------------------------------------- core map

std::optional<KeyboardMap> KeyboardMap::from_core(Bytes keyboard_mapping_reply, Bytes modifier_mapping_reply,
                                                  Keycode first_keycode)
{
    // In this reply the second byte is the number of keysyms per keycode. Zero is refused because
    // it divides the keysym count below.
    std::uint8_t columns;
    std::optional<ByteReader> in = reply_body(keyboard_mapping_reply, columns);
    if (!in || columns == 0 || first_keycode < 8)
        return std::nullopt;
    // reply_body() stops at byte 8; these 24 bytes complete the 32-byte header.
    in->skip(24);
    const std::size_t keysym_count = in->left() / 4;
    const std::size_t key_count = keysym_count / columns;
    // The last keycode must fit in a byte: 992 keysyms in 4 columns are 248 keys, and from keycode
    // 8 on they end at 8 + 248 - 1 = 255.
    if (key_count == 0 || keysym_count % columns != 0 || first_keycode + key_count - 1 > 255)
        return std::nullopt;

    KeyboardMap map;
    map.min_keycode_ = first_keycode;
    map.max_keycode_ = static_cast<Keycode>(first_keycode + key_count - 1);
    // The order must match the enum below, whose values are stored in key.types as indices.
    map.types_ = {one_level_type(), two_level_type(), alphabetic_type()};
    enum : std::uint8_t { one_level, two_level, alphabetic };
    map.keys_.resize(key_count);
    // Rounded up, so an odd last column still makes a group: with 3 columns, group 1 has column 2
    // alone and its upper keysym counts as empty.
    const int group_columns = std::min<int>(xkb::max_groups, (columns + 1) / 2);
    std::vector<Keysym> row(columns);
    for (Key& key : map.keys_) {
        for (Keysym& keysym : row)
            keysym = in->u32();
        key.width = 2;
        key.first_keysym = static_cast<std::uint32_t>(map.keysyms_.size());
        for (int g = 0; g < group_columns; ++g) {
            Keysym lower = row[2 * static_cast<std::size_t>(g)];
            Keysym upper = 2 * g + 1 < columns ? row[2 * g + 1] : 0;
            // The highest group with a keysym sets the count, so an empty group before it is still
            // counted, while empty ones after it are not.
            if (lower != 0 || upper != 0)
                key.groups = static_cast<std::uint8_t>(g + 1);
            // A letter alone in its group stands for both cases: A with an empty second column
            // becomes a and A, and then gets the alphabetic type below. A lone digit stays as it
            // is and gets one level.
            if (upper == 0 && has_case(lower)) {
                upper = xkb_keysym_to_upper(lower);
                lower = xkb_keysym_to_lower(lower);
            }
            if (upper == 0)
                key.types[g] = one_level;
            else if (has_case(lower) && upper == xkb_keysym_to_upper(lower) && lower != upper)
                key.types[g] = alphabetic;
            else
                key.types[g] = two_level;
            map.keysyms_.push_back(lower);
            map.keysyms_.push_back(upper);
        }
        // Cuts the pairs of the empty groups at the end, leaving groups * width keysyms. A row of
        // a, 0, 0, 0 appends a, A, 0, 0 and keeps the first two. Should group 1 be in effect, the
        // key's default wrap leads back to group 0, as 1 % 1 is 0.
        map.keysyms_.resize(key.first_keysym + 2 * key.groups);
    }

    std::uint8_t per_modifier;
    std::optional<ByteReader> mods = reply_body(modifier_mapping_reply, per_modifier);
    // The rest of the header and eight rows of keycodes must remain: with 4 keycodes per modifier,
    // 24 + 8 * 4 = 56 bytes.
    if (!mods || mods->left() != 24 + std::size_t{real_modifier_count} * per_modifier)
        return std::nullopt;
    mods->skip(24);
    for (int modifier = 0; modifier < real_modifier_count; ++modifier)
        for (int i = 0; i < per_modifier; ++i) {
            const Keycode keycode = mods->u8();
            // Zero marks an unused slot. It must be passed over before the range check, which
            // would reject the reply for it.
            if (keycode == 0)
                continue;
            if (keycode < map.min_keycode_ || keycode > map.max_keycode_)
                return std::nullopt;
            // The row number is the modifier's bit: row 2, Control, sets 1 << 2 = 4. A key listed
            // in several rows collects their bits.
            map.keys_[keycode - map.min_keycode_].modifiers |= static_cast<ModMask>(1 << modifier);
        }
    map.index();
    return map;
}

// ---------------------------------------------------------------- lookups

const KeyboardMap::Key* KeyboardMap::key(Keycode keycode) const
{
    // The other lookups by keycode rely on this check and turn nullptr into an empty answer. In a
    // map that was never filled, minimum and maximum are both 0, so keycode 0 passes the range
    // test and the test for empty keys_ stops it.
    if (keycode < min_keycode_ || keycode > max_keycode_ || keys_.empty())
        return nullptr;
    return &keys_[keycode - min_keycode_];
}

int KeyboardMap::groups(Keycode keycode) const
{
    const Key* k = key(keycode);
    return k != nullptr ? k->groups : 0;
}

GroupOverflow KeyboardMap::overflow(Keycode keycode) const
{
    const Key* k = key(keycode);
    return k != nullptr ? k->overflow : GroupOverflow::wrap;
}

int KeyboardMap::key_group(Keycode keycode, int group) const
{
    const Key* k = key(keycode);
    if (k == nullptr || k->groups == 0 || group < 0)
        return -1;
    if (group < k->groups)
        return group;
    // For a key with 2 groups and effective group 2, clamp gives group 1, wrap gives 2 % 2 = 0,
    // and redirect gives the group stored with the key.
    switch (k->overflow) {
    case GroupOverflow::clamp: return k->groups - 1;
    case GroupOverflow::redirect: return k->redirect_to;
    case GroupOverflow::wrap: break;
    }
    return group % k->groups;
}

const KeyType& KeyboardMap::type(Keycode keycode, int key_group) const
{
    // Returned by reference, so it has to outlive the call. References into types_ must not be
    // kept across bind(), which may add a type and move the others.
    static const KeyType none;
    const Key* k = key(keycode);
    if (k == nullptr || key_group < 0 || key_group >= k->groups)
        return none;
    return types_[k->types[key_group]];
}

Keysym KeyboardMap::keysym(Keycode keycode, int key_group, int level) const
{
    const Key* k = key(keycode);
    // The level is checked against the key's width, not its type's levels, as the two are read
    // separately; a level past the width has no keysym.
    if (k == nullptr || key_group < 0 || key_group >= k->groups || level < 0 || level >= k->width)
        return no_keysym;
    return keysyms_[k->first_keysym + key_group * k->width + level];
}

bool KeyboardMap::has_keysyms(Keycode keycode) const
{
    const Key* k = key(keycode);
    if (k == nullptr)
        return false;
    const auto first = keysyms_.begin() + k->first_keysym;
    return std::any_of(first, first + std::ptrdiff_t{k->groups} * k->width,
                       [](Keysym sym) { return sym != no_keysym; });
}

std::string_view KeyboardMap::name(Keycode keycode) const
{
    const Key* k = key(keycode);
    if (k == nullptr)
        return {};
    // A name of four characters fills the array with no terminator, so the view is made with its
    // size. Shorter names end at the first zero, and without one substr() keeps all four.
    const std::string_view name(k->name.data(), k->name.size());
    return name.substr(0, name.find('\0'));
}

std::optional<Keycode> KeyboardMap::keycode_named(std::string_view wanted) const
{
    // An empty name would match the first key without one, so the loop does not run for it. If two
    // keys share a name, the lower keycode wins.
    for (int keycode = min_keycode_; keycode <= max_keycode_ && !wanted.empty(); ++keycode)
        if (name(static_cast<Keycode>(keycode)) == wanted)
            return static_cast<Keycode>(keycode);
    return std::nullopt;
}

ModMask KeyboardMap::modifiers(Keycode keycode) const
{
    const Key* k = key(keycode);
    return k != nullptr ? k->modifiers : 0;
}

std::span<const KeyboardMap::Place> KeyboardMap::places_of(char32_t codepoint) const
{
    // place_codepoints_ and places_ run in parallel, so the positions found in the first select
    // the span in the second. A character no key types gives an empty span.
    const auto [from, to] = std::equal_range(place_codepoints_.begin(), place_codepoints_.end(), codepoint);
    return std::span(places_).subspan(from - place_codepoints_.begin(), to - from);
}

std::span<const Keycode> KeyboardMap::keys_with_modifier(int modifier) const
{
    if (modifier < 0 || modifier >= real_modifier_count)
        return {};
    return modifier_keys_[modifier];
}

// Replaces the key's groups, types and keysyms, and keeps its name and modifiers. A keycode
// outside the map is ignored. Spans returned earlier by places_of() and keys_with_modifier() must
// not be used afterwards, since the index is rebuilt.
void KeyboardMap::bind(Keycode keycode, Keysym first, Keysym second)
{
    if (keycode < min_keycode_ || keycode > max_keycode_)
        return;
    // The types the server gives such a key: ONE_LEVEL, or TWO_LEVEL (Shift
    // chooses the second level; nothing else counts).
    const KeyType wanted = second == no_keysym ? KeyType{} : KeyType{shift_mask, 2, {{shift_mask, 1}}};
    // An equal type is reused, so repeated bindings do not add a type each time.
    auto type = std::find_if(types_.begin(), types_.end(), [&](const KeyType& t) {
        return t.levels == wanted.levels && t.mask == wanted.mask &&
               t.entries.size() == wanted.entries.size() &&
               std::equal(t.entries.begin(), t.entries.end(), wanted.entries.begin(),
                          [](const KeyType::Entry& x, const KeyType::Entry& y) {
                              return x.mods == y.mods && x.level == y.level;
                          });
    });
    if (type == types_.end())
        type = types_.insert(types_.end(), wanted);
    Key& k = keys_[keycode - min_keycode_];
    k.groups = 1;
    k.overflow = GroupOverflow::wrap;
    k.types = {};
    k.types[0] = static_cast<std::uint8_t>(type - types_.begin());
    k.width = wanted.levels;
    // Added at the end, because the new list may be longer than the old one and the first_keysym
    // of other keys must stay valid.
    k.first_keysym = static_cast<std::uint32_t>(keysyms_.size());
    keysyms_.push_back(first);
    if (second != no_keysym)
        keysyms_.push_back(second);
    index();
}

// Levels beyond a group's type are never reached, so they are not indexed.
void KeyboardMap::index()
{
    // Emptied first, since bind() runs this again on a filled map. The loops count in int because
    // a Keycode would wrap from 255 to 0 and never get past a maximum of 255.
    for (auto& keys : modifier_keys_)
        keys.clear();
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode)
        for (int m = 0; m < real_modifier_count; ++m)
            if (modifiers(static_cast<Keycode>(keycode)) & (1 << m))
                modifier_keys_[m].push_back(static_cast<Keycode>(keycode));

    std::vector<std::pair<char32_t, Place>> found;
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode) {
        const auto code = static_cast<Keycode>(keycode);
        for (int g = 0; g < groups(code); ++g)
            for (int level = 0; level < type(code, g).levels; ++level) {
                const Keysym sym = keysym(code, g, level);
                // Keysyms without a character, such as the arrow keys, convert to 0 and are left
                // out.
                const char32_t codepoint = sym != no_keysym ? xkb_keysym_to_utf32(sym) : 0;
                if (codepoint != 0)
                    found.push_back(
                        {codepoint,
                         {code, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(level), sym}});
            }
    }
    // places_of() needs sorted code points for its binary search. The stable sort keeps places of
    // the same character in the order of the loops above: keycode, then group, then level.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    place_codepoints_.clear();
    places_.clear();
    for (const auto& [codepoint, place] : found) {
        place_codepoints_.push_back(codepoint);
        places_.push_back(place);
    }
}

}  // namespace glimwerk::x11
