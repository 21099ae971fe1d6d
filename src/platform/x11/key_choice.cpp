// The rules by which key codes, characters and spare bindings find their
// keys, over the keyboard model.
#include "platform/x11/key_choice.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <string_view>
#include <tuple>
#include <utility>

namespace glimwerk::x11 {
namespace {

// XKB names of the keys in the US positions of A..Z, then of 0..9.
// clang-format off
constexpr std::string_view us_letter_keys[26] = {
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01",
};
// Indexed by the digit itself, so 0 comes first although its key is the last of the row.
constexpr std::string_view us_digit_keys[10] = {
    "AE10", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09",
};
// clang-format on

// Keys that set their modifier while held, best first.
constexpr Keysym held_modifier_keysyms[] = {
    XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_ISO_Level3_Shift, XK_Alt_L,   XK_Alt_R,
    XK_Meta_L,  XK_Meta_R,  XK_Super_L,   XK_Super_R,   XK_Hyper_L,          XK_Hyper_R, XK_ISO_Level5_Shift,
};

// Windows key codes for letters and digits equal their ASCII capitals and digits, so these tests
// also make the codes usable as table offsets.
bool is_letter(int code) { return code >= 'A' && code <= 'Z'; }
bool is_digit(int code) { return code >= '0' && code <= '9'; }

bool is_keypad(Keysym keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

// The key that carries `lower` or `upper` at the lowest level of `group`;
// among keys at that level the one in `us_key`'s position, else the lowest
// keycode.
std::optional<Keycode> key_carrying(const KeyboardMap& map, int group, Keysym lower, Keysym upper,
                                    std::string_view us_key)
{
    std::optional<Keycode> best;
    std::tuple<int, bool> best_rank{};
    for (int k = map.min_keycode(); k <= map.max_keycode(); ++k) {
        const auto keycode = static_cast<Keycode>(k);
        // A negative group means the key has nothing to offer here; the loop condition below then
        // skips it.
        const int g = map.key_group(keycode, group);
        const int levels = map.type(keycode, g).levels;
        for (int level = 0; g >= 0 && level < levels; ++level) {
            const Keysym sym = map.keysym(keycode, g, level);
            if (sym != lower && sym != upper)
                continue;
            // Tuples compare the level first, then false before true. A key elsewhere with the
            // letter at level 0, (0, true), beats the US position with it at level 1, (1, false).
            // The comparison is strict, so on a tie the earlier, lower keycode stays.
            const std::tuple<int, bool> rank{level, map.name(keycode) != us_key};
            if (!best || rank < best_rank) {
                best = keycode;
                best_rank = rank;
            }
            // Higher levels of the same key could only rank worse.
            break;
        }
    }
    return best;
}

// The lowest keycode whose first level in `group` is `keysym`.
std::optional<Keycode> key_with_first_level(const KeyboardMap& map, int group, Keysym keysym)
{
    for (int k = map.min_keycode(); k <= map.max_keycode(); ++k) {
        const auto keycode = static_cast<Keycode>(k);
        // Only level 0 counts, because the caller gets a bare keycode and no modifiers to hold
        // with it.
        if (map.keysym(keycode, map.key_group(keycode, group), 0) == keysym)
            return keycode;
    }
    return std::nullopt;
}

bool carries_nothing(const KeyboardMap& map, Keycode keycode)
{
    // Both tests are needed: a keycode without keysyms may still be mapped to a modifier, and a
    // keysym bound there would change the modifier state whenever it is pressed.
    return map.modifiers(keycode) == 0 && !map.has_keysyms(keycode);
}

// The fewest modifiers to add to those in effect that select `level` of
// `type` (of as many, the lowest bits: Shift before Mod5), each with a key
// to hold; nullopt when none do. The keycode is left for the caller.
template <typename HeldKey>
std::optional<KeyPlace> with_fewest_modifiers(const KeyType& type, int level, ModMask in_effect,
                                              HeldKey& held_key)
{
    // Fewer modifiers first, then the smaller mask: Shift (1) sorts before Mod5 (128), and either
    // before the two together.
    auto order = [](ModMask mods) { return std::pair(std::popcount(mods), mods); };
    std::optional<KeyPlace> found;
    // Visits each subset of the type's mask in falling order: a mask of 5 gives 5, 4, 1, 0. Zero
    // is a valid answer, so the exit test stands at the end of the body, after zero has been
    // tried.
    for (unsigned add = type.mask;; add = (add - 1) & type.mask) {
        const auto mods = static_cast<ModMask>(add);
        const bool better = !found || order(mods) < order(found->modifiers);
        // Modifiers can only be added here. A level that needs a latched or locked modifier to be
        // off is therefore never matched, and subsets repeating one already in effect are passed
        // over.
        if (!(mods & in_effect) && better && type.level(in_effect | mods) == level) {
            KeyPlace candidate{0, mods, {}};
            bool pressable = true;
            for (int m = 0; m < real_modifier_count && pressable; ++m)
                if (mods & (1 << m)) {
                    const std::optional<Keycode> key = held_key(m);
                    // A modifier without a key to hold rules out this subset only; an earlier find
                    // stays and smaller subsets are still tried.
                    pressable = key.has_value();
                    candidate.modifier_keys[m] = key.value_or(0);
                }
            if (pressable)
                found = candidate;
        }
        if (add == 0)
            return found;
    }
}

}  // namespace

// Letters and digits are looked up by what the layout carries, then by their US position, so on a
// layout without Latin letters code 'A' still gives the key AC01. Other codes go through
// keysym_of_code and have no such fallback: they give nullopt when no key has the keysym at its
// first level.
std::optional<Keycode> key_for_code(const KeyboardMap& map, int group, std::uint8_t code)
{
    if (is_letter(code)) {
        const int letter = code - 'A';
        const std::string_view us_key = us_letter_keys[letter];
        if (auto key = key_carrying(map, group, XK_a + letter, XK_A + letter, us_key))
            return key;
        return map.keycode_named(us_key);
    }
    if (is_digit(code)) {
        const std::string_view us_key = us_digit_keys[code - '0'];
        if (auto key = key_carrying(map, group, XK_0 + (code - '0'), XK_0 + (code - '0'), us_key))
            return key;
        return map.keycode_named(us_key);
    }
    const Keysym keysym = keysym_of_code[code];
    if (keysym == no_keysym)
        return std::nullopt;
    return key_with_first_level(map, group, keysym);
}

std::vector<Keysym> keysyms_needing_spares(const KeyboardMap& map, int group,
                                           std::span<const std::uint8_t> codes)
{
    std::vector<Keysym> needed;
    for (const std::uint8_t code : codes) {
        const Keysym keysym = keysym_of_code[code];
        // Letters and digits reach this point only if neither the layout nor the US position gives
        // a key.
        if (keysym == no_keysym || key_for_code(map, group, code))
            continue;
        // Each keysym is listed once, in order of first appearance. That order matters, since
        // plan_spare_bindings serves earlier ones first.
        if (std::find(needed.begin(), needed.end(), keysym) == needed.end())
            needed.push_back(keysym);
    }
    return needed;
}

std::vector<Keycode> spare_keycodes(const KeyboardMap& map)
{
    std::vector<Keycode> spare;
    for (int k = map.min_keycode(); k <= map.max_keycode(); ++k)
        if (carries_nothing(map, static_cast<Keycode>(k)))
            spare.push_back(static_cast<Keycode>(k));
    return spare;
}

std::optional<Keycode> modifier_key(const KeyboardMap& map, int group, int modifier)
{
    std::optional<Keycode> best;
    // The starting rank equals the rank of a keysym missing from the list, so such a key is never
    // chosen. This keeps out Caps_Lock and Num_Lock, which toggle their modifier instead of
    // setting it while held.
    std::size_t best_rank = std::size(held_modifier_keysyms);
    for (const Keycode keycode : map.keys_with_modifier(modifier)) {
        const Keysym sym = map.keysym(keycode, map.key_group(keycode, group), 0);
        const auto* found =
            std::find(std::begin(held_modifier_keysyms), std::end(held_modifier_keysyms), sym);
        const auto rank = static_cast<std::size_t>(found - std::begin(held_modifier_keysyms));
        // Strict, so among keys with the same keysym the first one listed for the modifier is
        // kept.
        if (rank < best_rank) {
            best = keycode;
            best_rank = rank;
        }
    }
    return best;
}

std::optional<KeyPlace> locate(char32_t codepoint, const KeyboardMap& map, const KeyboardState& state)
{
    // These apply to the next key press without anything being held, so the search counts them as
    // already there.
    const ModMask in_effect = state.latched_mods | state.locked_mods;
    // The key for each modifier, looked up once when first needed.
    std::array<std::optional<std::optional<Keycode>>, real_modifier_count> held;
    // The outer optional records whether the lookup was done, the inner one its result, so a
    // modifier without a key is not searched for again at every place.
    auto held_key = [&](int m) {
        if (!held[m])
            held[m] = modifier_key(map, state.group, m);
        return *held[m];
    };
    std::optional<KeyPlace> best;
    std::tuple<bool, int, int> best_rank{};
    for (const KeyboardMap::Place& place : map.places_of(codepoint)) {
        // A place in another group than the one this key uses now would need a group switch, which
        // a KeyPlace cannot express.
        if (map.key_group(place.keycode, state.group) != place.key_group)
            continue;
        const std::optional<KeyPlace> found =
            with_fewest_modifiers(map.type(place.keycode, place.key_group), place.level, in_effect, held_key);
        if (!found)
            continue;
        // Main keys come before the keypad, then lower levels, then fewer modifiers. A digit on
        // the main row at level 1 thus beats the same digit on the keypad, whatever its level.
        const std::tuple<bool, int, int> rank{is_keypad(place.keysym), place.level,
                                              std::popcount(found->modifiers)};
        if (!best || rank < best_rank) {
            best = found;
            // with_fewest_modifiers leaves the keycode at 0, so it is filled in here.
            best->keycode = place.keycode;
            best_rank = rank;
        }
    }
    return best;
}

namespace {

// Whether `keysym` may share a keycode with `other` at the second level.
bool may_share(Keysym keysym, Keysym other)
{
    // XKB gives a key with a lower and upper case pair an alphabetic type, and one with keypad
    // keysyms a keypad type, so Caps Lock or Num Lock would change the level picked. "a" may sit
    // beside "b", but not beside "A". An empty `other` also fails.
    return other != no_keysym && !is_keypad(keysym) && !is_keypad(other) &&
           xkb_keysym_to_lower(keysym) != xkb_keysym_to_lower(other) &&
           xkb_keysym_to_upper(keysym) != xkb_keysym_to_upper(other);
}

}  // namespace

std::array<Keysym, 2> keysyms_of(std::span<const Binding> bindings, Keycode keycode)
{
    // Starts at zero, so a level without a binding compares equal to no_keysym in the callers.
    std::array<Keysym, 2> keysyms{};
    for (const Binding& b : bindings)
        if (b.keycode == keycode && b.level < keysyms.size())
            keysyms[b.level] = b.keysym;
    return keysyms;
}

// Plans where each needed keysym goes, trying in turn a binding that already exists, a free second
// level, an unused spare keycode, and the place of an old binding. `bindings` is kept from least
// to most recently used and must be handed back in that order as `ours` for recycling to pick the
// oldest. With one spare, a cap of 1 and two levels, needing a, b and c puts a and b on one
// keycode and skips c.
SparePlan plan_spare_bindings(const KeyboardMap& map, std::span<const Keycode> spare,
                              std::span<const Binding> ours, std::span<const Keysym> needed, std::size_t cap,
                              int levels, std::span<const Keysym> first_level)
{
    SparePlan plan;
    // A binding the map no longer shows was overwritten, so it is forgotten, and its keysym is
    // bound anew if needed.
    for (const Binding& binding : ours)
        if (map.keysym(binding.keycode, 0, binding.level) == binding.keysym)
            plan.bindings.push_back(binding);
    std::vector<Binding>& bindings = plan.bindings;
    auto ours_with = [&](auto condition) {
        return std::find_if(bindings.begin(), bindings.end(), condition);
    };
    // The cap counts keycodes, not bindings, so one with both levels in use counts once.
    auto keycodes_of_ours = [&] {
        std::vector<Keycode> keycodes;
        for (const Binding& b : bindings)
            if (std::find(keycodes.begin(), keycodes.end(), b.keycode) == keycodes.end())
                keycodes.push_back(b.keycode);
        return keycodes;
    };
    auto is_needed = [&](Keysym keysym) {
        return std::find(needed.begin(), needed.end(), keysym) != needed.end();
    };

    struct Slot {
        Keycode keycode;
        std::uint8_t level;
    };
    // The second level of a keycode of ours that carries only its first.
    auto second_level_allowed = [&](Keysym keysym) {
        // Keysyms in `first_level` must be reachable without Shift, so they never take level 1.
        return levels >= 2 && std::find(first_level.begin(), first_level.end(), keysym) == first_level.end();
    };
    auto free_second_level = [&](Keysym keysym) -> std::optional<Slot> {
        if (!second_level_allowed(keysym))
            return std::nullopt;
        for (const Keycode keycode : keycodes_of_ours()) {
            const auto held = keysyms_of(bindings, keycode);
            // may_share refuses an empty first level, so a keycode that holds only a second-level
            // binding is not extended here.
            if (held[1] == no_keysym && may_share(keysym, held[0]))
                return Slot{keycode, 1};
        }
        return std::nullopt;
    };
    std::size_t next_spare = 0;
    auto free_spare = [&]() -> std::optional<Slot> {
        // next_spare lives outside the lambda, so each search resumes where the last one ended.
        // Reaching the cap stops the loop without using up a spare.
        for (; next_spare < spare.size() && keycodes_of_ours().size() < cap; ++next_spare) {
            const Keycode keycode = spare[next_spare];
            // Spares that already carry a binding of ours are passed over. The return advances
            // next_spare itself, because it leaves before the loop's increment.
            if (ours_with([&](const Binding& b) { return b.keycode == keycode; }) == bindings.end())
                return Slot{spare[next_spare++], 0};
        }
        return std::nullopt;
    };
    // Our least recently used binding of a keysym not needed now, if the
    // keysym may take its place beside what its keycode keeps.
    auto recycled = [&](Keysym keysym) -> std::optional<Slot> {
        // The search runs from the front, where the least recently used binding is. One that is
        // needed in this call is never evicted, even if its turn has not come yet.
        const auto old = ours_with([&](const Binding& b) {
            if (is_needed(b.keysym) || (b.level > 0 && !second_level_allowed(keysym)))
                return false;
            // 1 - b.level is the other level of the same keycode; its binding stays, so the
            // newcomer has to be compatible with it.
            const Keysym beside = keysyms_of(bindings, b.keycode)[1 - b.level];
            return beside == no_keysym || may_share(keysym, beside);
        });
        if (old == bindings.end())
            return std::nullopt;
        // Copied before the erase, which invalidates `old`.
        const Slot slot{old->keycode, old->level};
        bindings.erase(old);
        return slot;
    };

    for (const Keysym keysym : needed) {
        if (const auto it = ours_with([&](const Binding& b) { return b.keysym == keysym; });
            it != bindings.end()) {
            // Moving the binding to the back marks it as just used. It is copied first because the
            // erase invalidates `it`, and it stays out of to_bind since the map already has it. A
            // keysym listed twice in `needed` also ends here the second time.
            const Binding reused = *it;
            bindings.erase(it);
            bindings.push_back(reused);
            continue;
        }
        std::optional<Slot> slot = free_second_level(keysym);
        if (!slot)
            slot = free_spare();
        if (!slot)
            slot = recycled(keysym);
        if (!slot) {
            // No room is not fatal: the keysym is reported, and later ones may still fit, for
            // instance on a second level this one could not share.
            plan.skipped.push_back(keysym);
            continue;
        }
        // Recorded at once, so the next keysym sees this slot as taken and may use the second
        // level beside it. to_bind gets only what the server does not have yet.
        bindings.push_back({slot->keycode, keysym, slot->level});
        plan.to_bind.push_back({slot->keycode, keysym, slot->level});
    }
    return plan;
}

}  // namespace glimwerk::x11
