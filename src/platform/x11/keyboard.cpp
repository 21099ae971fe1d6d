// Key codes and characters to keycodes on the live keymap.
#include "platform/x11/keyboard.h"

#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "platform/x11/key_table.h"
#include "platform/x11/xkb_protocol.h"
#include "platform/x11/xkb_requests.h"

namespace glimwerk::x11 {
namespace {

template <std::size_t N> void add_bytes(RequestList& out, const std::array<std::uint8_t, N>& request)
{
    out.add(Bytes(request.data(), request.size()));
}

// How long the announcements of a binding of ours may take to arrive.
constexpr auto own_change_window = std::chrono::seconds(2);

}  // namespace

Keyboard::Keyboard(Keycode min_keycode, Keycode max_keycode)
    : min_keycode_(min_keycode), max_keycode_(max_keycode)
{
    ours_.reserve(most_bindings);
    own_changes_.reserve(4 * most_bindings);
}

// Until this is called xkb_opcode_ is empty, and add_fetch() asks for the core map and modifier
// map only.
void Keyboard::use_xkb(std::uint8_t opcode, std::uint8_t first_event)
{
    xkb_opcode_ = opcode;
    xkb_event_ = first_event;
}

// The core map comes too, even with XKB: it stands in should XKB's reply
// be one our reader cannot take.
void Keyboard::add_fetch(RequestList& out, std::vector<std::uint8_t>& tags)
{
    answered_.fill(false);
    replies_wanted_ = 0;
    // Each request pushes one tag, even one without an answer, so `tags` lines up with the
    // requests in order. Only those that answer are counted: six with XKB, two without.
    const auto want = [&](std::uint8_t tag) {
        tags.push_back(tag);
        if (tag != no_reply)
            ++replies_wanted_;
    };
    if (xkb_opcode_) {
        // XKB refuses its other requests on a connection until this one has been made, so it goes
        // first.
        add_bytes(out, xkb_use_extension(*xkb_opcode_));
        want(xkb_use);
        // Events are selected before the map is read, so a change made after the reading is still
        // announced.
        add_bytes(out, xkb_select_events(*xkb_opcode_));
        want(no_reply);
        add_bytes(out, xkb_get_map(*xkb_opcode_));
        want(xkb_map);
        add_bytes(out, xkb_get_names(*xkb_opcode_));
        want(xkb_names);
        add_bytes(out, xkb_get_state(*xkb_opcode_));
        want(xkb_state);
    }
    add_bytes(out,
              get_keyboard_mapping(min_keycode_, static_cast<std::uint8_t>(max_keycode_ - min_keycode_ + 1)));
    want(core_map);
    add_bytes(out, get_modifier_mapping());
    want(modifier_map);
    watch_.fetch_started();
}

// Collects the answers of a fetch, and the last one outstanding triggers take_fetch(). An empty
// reply counts as an answer too, and take_fetch() then does without it.
void Keyboard::on_reply(std::uint8_t tag, Bytes reply)
{
    if (tag >= tags)
        return;
    replies_[tag].assign(reply.begin(), reply.end());
    answered_[tag] = true;
    if (--replies_wanted_ == 0)
        take_fetch();
}

// All answers of a fetch are in: the new keymap takes the old one's place.
void Keyboard::take_fetch()
{
    std::optional<KeyboardMap> fresh;
    // XKB's map is used only together with its names. The core map stands in when either is empty
    // or from_xkb() yields nothing.
    if (xkb_opcode_ && !replies_[xkb_map].empty() && !replies_[xkb_names].empty())
        fresh = KeyboardMap::from_xkb(replies_[xkb_map], replies_[xkb_names]);
    if (!fresh && !replies_[core_map].empty())
        fresh = KeyboardMap::from_core(replies_[core_map], replies_[modifier_map], min_keycode_);
    // With neither map readable, the previous keymap, its spare keycodes and the chosen keys stay
    // in place.
    if (!fresh) {
        sound_ = false;
        return;
    }
    // The state has to be in before choose_keys() below, which looks keys up in state_.group. If
    // it cannot be parsed, the last known state stays.
    if (xkb_opcode_)
        if (const auto state = parse_xkb_state(replies_[xkb_state]))
            state_ = *state;
    map_ = std::move(fresh);
    spare_ = spare_keycodes(*map_);
    // The new keymap may have free keycodes again, so keysyms that found none before get another
    // try.
    unbindable_.clear();
    for (auto& reply : replies_)
        reply.clear();
    choose_keys();
    watch_.fetch_done(Clock::now());
}

// Caches the key of each code for the current group, with 0 for none, as X keycodes start at 8. It
// has to run again whenever map_ or state_.group changes.
void Keyboard::choose_keys()
{
    key_of_code_.fill(0);
    if (!map_)
        return;
    for (std::size_t code = 0; code < key_of_code_.size(); ++code) {
        if (const auto keycode = key_for_code(*map_, state_.group, static_cast<std::uint8_t>(code)))
            key_of_code_[code] = *keycode;
    }
}

void Keyboard::on_mapping_notify(Bytes event, Clock::time_point now)
{
    ByteReader in(event);
    in.skip(4);
    const std::uint8_t request = in.u8();
    const std::uint8_t first = in.u8();
    const std::uint8_t count = in.u8();
    if (!in.ok() || request == XCB_MAPPING_POINTER)
        return;
    // Only keyboard changes can be our own, since bind() never touches the modifier map. A
    // modifier change is therefore always reported to watch_.
    if (request == XCB_MAPPING_KEYBOARD && own_change(first, count, now))
        return;
    watch_.changed(now);
}

// Tells the echo of a binding of ours from a change by someone else. A match is not removed,
// because one binding can be announced several times; entries leave only by age. The count must be
// 1, as bind() rewrites one keycode per request.
bool Keyboard::own_change(Keycode first, int count, Clock::time_point now)
{
    std::erase_if(own_changes_, [&](const OwnChange& c) { return now - c.at > own_change_window; });
    return count == 1 && std::any_of(own_changes_.begin(), own_changes_.end(),
                                     [&](const OwnChange& c) { return c.keycode == first; });
}

// The top bit of the first byte marks an event sent by another client, so it is masked off before
// comparing. The event must not be empty.
bool Keyboard::is_xkb_event(Bytes event) const { return xkb_opcode_ && (event[0] & 0x7f) == xkb_event_; }

void Keyboard::on_xkb_event(Bytes event, Clock::time_point now)
{
    const std::uint8_t kind = event.size() > 1 ? event[1] : 0xff;
    if (kind == xkb::state_notify) {
        // The old group is saved because apply_state_notify() overwrites state_. A change of
        // modifiers alone leaves key_of_code_ valid.
        const std::uint8_t group = state_.group;
        if (apply_state_notify(state_, event) && state_.group != group)
            choose_keys();
    } else if (kind == xkb::map_notify) {
        // Clients that use XKB get this in place of the core MappingNotify,
        // once per keyboard device; ours name the one keycode we bound.
        const std::uint8_t first_keysym = event.size() > 17 ? event[16] : 0;
        // A truncated event gives a count of 0, which own_change() never accepts, so it is treated
        // as a foreign change.
        const std::uint8_t keysyms = event.size() > 17 ? event[17] : 0;
        if (!own_change(first_keysym, keysyms, now))
            watch_.changed(now);
    } else if (kind == xkb::new_keyboard_notify) {
        watch_.changed(now);
    }
}

// Plans bindings for `needed`, adds the requests, and updates map_, ours_, spare_ and the chosen
// keys as if the server had already carried them out. Returns true when a keycode that was already
// ours gets rewritten, including when only its free second level is filled.
bool Keyboard::bind(std::span<const Keysym> needed, RequestList& out, bool kept,
                    std::span<const Keysym> first_level)
{
    if (!map_ || needed.empty())
        return false;
    // Text takes both levels of a keycode (the second with Shift), so a
    // handful of keycodes hold twice as many characters; the keys bound for
    // the next processes take one.
    // The two never share a keycode: what text plans with leaves the kept
    // ones out, and they stay as they are.
    std::vector<Binding> others;
    std::vector<Binding> planned_with;
    for (const Binding& b : ours_)
        (kept || !is_kept(b.keycode) ? planned_with : others).push_back(b);
    // For text, the cap counts only the keycodes in planned_with, not the kept ones. With `kept`,
    // `others` is empty and the plan sees all our bindings.
    const SparePlan plan =
        plan_spare_bindings(*map_, spare_, planned_with, needed, most_bindings, kept ? 1 : 2, first_level);
    bool recycles = false;
    std::vector<Keycode> rewritten;
    for (const Binding& b : plan.to_bind) {
        // This needs the old ours_, which is replaced further down.
        recycles = recycles || is_ours(b.keycode);
        if (std::find(rewritten.begin(), rewritten.end(), b.keycode) == rewritten.end())
            rewritten.push_back(b.keycode);
    }
    for (const Keycode keycode : rewritten) {
        // A request writes both levels, so they are taken from the full plan and not from to_bind.
        // If a keycode holds é and ñ is added at its second level, the request carries é and ñ;
        // writing ñ alone would lose é.
        const auto [first, second] = keysyms_of(plan.bindings, keycode);
        add_bytes(out, change_keyboard_mapping(keycode, first, second));
        own_changes_.push_back({keycode, Clock::now()});
        // The keymap as the server will have it once it has read the request.
        map_->bind(keycode, first, second);
        std::erase(kept_, keycode);
        if (kept)
            kept_.push_back(keycode);
    }
    // The kept bindings go in front, where a later plan reads them as least recently used.
    ours_ = others;
    ours_.insert(ours_.end(), plan.bindings.begin(), plan.bindings.end());
    // Until the keymap changes, these are not tried again on every press.
    unbindable_.insert(unbindable_.end(), plan.skipped.begin(), plan.skipped.end());
    // map_ now shows the new bindings, so their keycodes drop out of the spares and choose_keys()
    // can find them.
    spare_ = spare_keycodes(*map_);
    choose_keys();
    return recycles;
}

void Keyboard::add_bindings(std::span<const std::uint8_t> codes, RequestList& out)
{
    if (!map_)
        return;
    bind(keysyms_needing_spares(*map_, state_.group, codes), out, true, {});
}

// Calls `visit` with keysym, keycode if there is one, record index and whether it is a key code,
// for each press that yields a key or a character. It dereferences map_, so callers check that
// first. Its own joiner leaves the half character text() may be holding untouched.
template <typename Visit> void Keyboard::each_press(std::span<const INPUT> records, Visit visit) const
{
    Utf16Joiner joiner;
    std::size_t first_unit = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const INPUT& r = records[i];
        if (r.type != INPUT_KEYBOARD || (r.ki.dwFlags & KEYEVENTF_KEYUP))
            continue;
        if (!(r.ki.dwFlags & KEYEVENTF_UNICODE)) {
            const std::uint16_t code = r.ki.wVk;
            if (code < key_of_code_.size() && keysym_of_code[code] != no_keysym)
                visit(keysym_of_code[code],
                      key_of_code_[code] != 0 ? std::optional(key_of_code_[code]) : std::nullopt, i, true);
            continue;
        }
        const auto unit = static_cast<char16_t>(r.ki.wScan);
        // A surrogate pair is reported at its first half: with 0xD83D pressed in record 4 and
        // 0xDE00 in record 6, `visit` gets 4.
        if (joiner.high == 0)
            first_unit = i;
        if (const auto codepoint = joiner.take(unit)) {
            const auto place = locate(*codepoint, *map_, state_);
            visit(xkb_utf32_to_keysym(*codepoint), place ? std::optional(place->keycode) : std::nullopt,
                  first_unit, false);
        }
    }
}

bool Keyboard::is_kept(Keycode keycode) const
{
    return std::find(kept_.begin(), kept_.end(), keycode) != kept_.end();
}

bool Keyboard::is_ours(Keycode keycode) const
{
    return std::any_of(ours_.begin(), ours_.end(), [&](const Binding& b) { return b.keycode == keycode; });
}

// Keysyms in unbindable_ do not count, or every press of one would start another futile round of
// binding.
bool Keyboard::missing(std::span<const INPUT> records) const
{
    bool missing = false;
    each_press(records, [&](Keysym keysym, std::optional<Keycode> keycode, std::size_t, bool) {
        missing = missing || (!keycode &&
                              std::find(unbindable_.begin(), unbindable_.end(), keysym) == unbindable_.end());
    });
    return missing;
}

void Keyboard::add_wanted(std::span<const INPUT> records, Wanted& wanted) const
{
    // The usual case, looked at without allocating: nothing is missing, or
    // only what could not be bound before.
    if (!map_ || !missing(records))
        return;
    each_press(records, [&](Keysym keysym, std::optional<Keycode> keycode, std::size_t, bool is_key) {
        // Keysyms already on our keycodes are listed too, so that the plan does not recycle them
        // to make room for the missing ones.
        if (!keycode)
            wanted.missing.push_back(keysym);
        else if (is_ours(*keycode))
            wanted.in_use.push_back(keysym);
        if (is_key)
            wanted.keys.push_back(keysym);
    });
}

// Returns how many leading records can be typed with one round of bindings, or all of them when
// nothing has to be bound.
std::size_t Keyboard::typable_with_bindings(std::span<const INPUT> records) const
{
    if (!map_ || !missing(records))
        return records.size();
    // Characters take both levels of a keycode of ours.
    std::vector<Keycode> text_keycodes;
    for (const Binding& b : ours_)
        if (!is_kept(b.keycode) &&
            std::find(text_keycodes.begin(), text_keycodes.end(), b.keycode) == text_keycodes.end())
            text_keycodes.push_back(b.keycode);
    // With one text keycode and two spares, and a cap of at least three, there is room for six
    // keysyms; the seventh distinct one sets the cut.
    const std::size_t room = 2 * std::min(most_bindings, text_keycodes.size() + spare_.size());
    std::vector<Keysym> bound;
    std::size_t cut = records.size();
    each_press(records, [&](Keysym keysym, std::optional<Keycode> keycode, std::size_t first, bool) {
        // Keysyms on the layout's own keys, unbindable ones and repeats take no room.
        if (cut != records.size() || (keycode && !is_ours(*keycode)) ||
            std::find(unbindable_.begin(), unbindable_.end(), keysym) != unbindable_.end() ||
            std::find(bound.begin(), bound.end(), keysym) != bound.end())
            return;
        if (bound.size() == room)
            cut = first;
        else
            bound.push_back(keysym);
    });
    return cut;
}

bool Keyboard::add_bindings(const Wanted& wanted, RequestList& out)
{
    if (wanted.missing.empty())
        return false;
    std::vector<Keysym> needed = wanted.missing;
    needed.insert(needed.end(), wanted.in_use.begin(), wanted.in_use.end());
    return bind(needed, out, false, wanted.keys);
}

// Only adds the requests: ours_ and map_ stay as they are. Kept keycodes remain bound, and a
// keycode with two bindings is cleared once. Returns whether anything was added.
bool Keyboard::add_unbindings(RequestList& out) const
{
    bool any = false;
    std::vector<Keycode> done;
    for (const Binding& b : ours_) {
        if (is_kept(b.keycode) || std::find(done.begin(), done.end(), b.keycode) != done.end())
            continue;
        add_bytes(out, change_keyboard_mapping(b.keycode, no_keysym));
        done.push_back(b.keycode);
        any = true;
    }
    return any;
}

void Keyboard::press(Keycode keycode, bool up, RequestList& out) const
{
    add_fake_input(out, xtest_opcode_, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, keycode, XCB_NONE, 0, 0);
}

void Keyboard::key(std::uint16_t code, bool up, RequestList& out)
{
    if (code >= held_.size())
        return;
    Keycode keycode = key_of_code_[code];
    if (up) {
        // The release goes to the keycode that was pressed, even if the group or bindings changed
        // meanwhile. If code 65 went down as keycode 38 and now maps to 24, 38 is released;
        // otherwise it would stay down.
        if (held_[code] != 0)
            keycode = held_[code];
        held_[code] = 0;
    } else if (keycode != 0) {
        held_[code] = keycode;
    }
    if (keycode != 0)
        press(keycode, up, out);
}

// One UTF-16 unit: a character beyond the BMP comes as two, and is typed
// when its second one is pressed.
void Keyboard::text(std::uint16_t unit, bool up, RequestList& out)
{
    if (up) {
        // The release of a high surrogate is ignored, because the character is pressed only with
        // its second unit.
        if (!typing_ || Utf16Joiner::is_high(static_cast<char16_t>(unit)))
            return;
        // typing_ holds the place as it was pressed, so the same keys come up whatever the keymap
        // is now: the character's key first, then its modifiers in reverse order.
        press(typing_->keycode, true, out);
        for (int bit = real_modifier_count - 1; bit >= 0; --bit)
            if (typing_->modifiers & (1 << bit))
                press(typing_->modifier_keys[static_cast<std::size_t>(bit)], true, out);
        typing_.reset();
        return;
    }
    const auto codepoint = joiner_.take(static_cast<char16_t>(unit));
    if (!codepoint || !map_)
        return;
    const std::optional<KeyPlace> place = locate(*codepoint, *map_, state_);
    if (!place)
        return;
    // Modifiers go down before the key, since the server applies the modifiers in force when the
    // key is pressed.
    for (int bit = 0; bit < real_modifier_count; ++bit)
        if (place->modifiers & (1 << bit))
            press(place->modifier_keys[static_cast<std::size_t>(bit)], false, out);
    press(place->keycode, false, out);
    typing_ = place;
}

}  // namespace glimwerk::x11
