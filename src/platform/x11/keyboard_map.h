// The keyboard as the X server describes it, built from the raw replies: per
// keycode its groups, each group's key type and keysym per level, its XKB
// name and real modifiers; and the keyboard's group and modifier state. A
// reply whose lengths or indices do not add up gives no model at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/x11/bytes.h"
#include "platform/x11/key_table.h"

namespace glimwerk::x11 {

using Keycode = std::uint8_t;

// Real modifiers, bit 0 up: Shift, Lock, Control, Mod1 .. Mod5.
using ModMask = std::uint8_t;
constexpr int real_modifier_count = 8;
constexpr ModMask shift_mask = 1 << 0;
constexpr ModMask lock_mask = 1 << 1;

// How modifiers choose the level of a key of this type.
struct KeyType {
    struct Entry {
        ModMask mods;        // the modifiers of `mask` that select...
        std::uint8_t level;  // ...this level, from 0
    };
    ModMask mask = 0;  // the modifiers that count; the others are ignored
    std::uint8_t levels = 1;
    std::vector<Entry> entries;  // active entries only

    // The level that the modifiers in effect select: 0 when no entry matches.
    int level(ModMask mods) const;
};

// What a key does with an effective group beyond its own groups.
enum class GroupOverflow : std::uint8_t {
    wrap,      // modulo its number of groups
    clamp,     // its last group
    redirect,  // one group of its own
};

// The keyboard's state: what selects the group and the level now.
struct KeyboardState {
    std::uint8_t group = 0;  // effective group, 0..3
    std::int16_t base_group = 0;
    std::int16_t latched_group = 0;
    std::uint8_t locked_group = 0;
    ModMask base_mods = 0;
    ModMask latched_mods = 0;
    ModMask locked_mods = 0;

    friend bool operator==(const KeyboardState&, const KeyboardState&) = default;
};

// From the reply to XkbGetState; nullopt when it is not one.
std::optional<KeyboardState> parse_xkb_state(Bytes get_state_reply);

// Takes in an XKB StateNotify event (its 32 bytes): true when it was one,
// else false and `state` is left alone.
bool apply_state_notify(KeyboardState& state, Bytes event);

class KeyboardMap {
  public:
    // From the replies to XkbGetMap (key types, key syms, modifier map) and
    // XkbGetNames (key names) of the same keymap.
    static std::optional<KeyboardMap> from_xkb(Bytes get_map_reply, Bytes get_names_reply);

    // For a server without XKB: from the replies to GetKeyboardMapping
    // (asked from `first_keycode` on) and GetModifierMapping. Group g is
    // columns 2g and 2g+1, with the core protocol's rules for a column left
    // empty; keys have no names.
    static std::optional<KeyboardMap> from_core(Bytes keyboard_mapping_reply, Bytes modifier_mapping_reply,
                                                Keycode first_keycode);

    Keycode min_keycode() const { return min_keycode_; }
    Keycode max_keycode() const { return max_keycode_; }

    // 0 for a keycode with no symbols or outside min..max.
    int groups(Keycode keycode) const;
    GroupOverflow overflow(Keycode keycode) const;

    // Which of the key's own groups the effective `group` selects, or -1
    // when the key has none.
    int key_group(Keycode keycode, int group) const;

    // The type of one of the key's own groups (0 .. groups() - 1).
    const KeyType& type(Keycode keycode, int key_group) const;

    // The keysym at `level` of one of the key's groups; 0 when none.
    Keysym keysym(Keycode keycode, int key_group, int level) const;
    // True when any group and level of the key has a keysym.
    bool has_keysyms(Keycode keycode) const;

    // The key's XKB name ("AC01"), empty when it has none.
    std::string_view name(Keycode keycode) const;
    std::optional<Keycode> keycode_named(std::string_view name) const;

    // The real modifiers the modifier map gives the key, and the keys it
    // gives real modifier `modifier` (0..7), by keycode.
    ModMask modifiers(Keycode keycode) const;
    std::span<const Keycode> keys_with_modifier(int modifier) const;

    // A level of a key that types a character.
    struct Place {
        Keycode keycode;
        std::uint8_t key_group;
        std::uint8_t level;
        Keysym keysym;
    };
    // Every place that types `codepoint`, by keycode, group and level.
    std::span<const Place> places_of(char32_t codepoint) const;

    // The keymap as the server has it once it has read our binding of
    // `first` (and `second`, for Shift) to `keycode`: one group, of one
    // level whatever is held, or of two levels chosen by Shift.
    void bind(Keycode keycode, Keysym first, Keysym second = 0);

  private:
    struct Key {
        std::array<char, 4> name{};
        std::uint8_t groups = 0;
        GroupOverflow overflow = GroupOverflow::wrap;
        std::uint8_t redirect_to = 0;
        std::array<std::uint8_t, 4> types{};  // per group, into types_
        std::uint8_t width = 0;               // keysyms per group
        std::uint32_t first_keysym = 0;       // into keysyms_
        ModMask modifiers = 0;
    };
    struct Reader;

    const Key* key(Keycode keycode) const;
    void index();

    Keycode min_keycode_ = 0;
    Keycode max_keycode_ = 0;
    std::vector<Key> keys_;  // from min_keycode_ on
    std::vector<KeyType> types_;
    std::vector<Keysym> keysyms_;
    std::vector<char32_t> place_codepoints_;  // sorted; places_ in the same order
    std::vector<Place> places_;
    std::array<std::vector<Keycode>, real_modifier_count> modifier_keys_;
};

}  // namespace glimwerk::x11
