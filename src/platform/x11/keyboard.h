// The keys of the live keymap for one connection: which keycode a Windows
// key code or a character presses in the active group, the keymap fetched
// anew after another program changed it (once per burst of changes), and
// the few spare keycodes bound for keysyms the keymap lacks.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/deadline.h"
#include "platform/x11/fake_input.h"
#include "platform/x11/key_choice.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/keymap_watch.h"
#include "platform/x11/requests.h"

namespace glimwerk::x11 {

// Joins UTF-16 units into characters: a high surrogate waits for the low
// one that follows it.
struct Utf16Joiner {
    static constexpr bool is_high(char16_t unit) { return unit >= 0xd800 && unit < 0xdc00; }
    static constexpr bool is_low(char16_t unit) { return unit >= 0xdc00 && unit < 0xe000; }

    std::optional<char32_t> take(char16_t unit)
    {
        if (is_high(unit)) {
            high = unit;
            return std::nullopt;
        }
        if (!is_low(unit))
            return unit;
        const char16_t first = high;
        high = 0;
        if (first == 0)
            return std::nullopt;
        return 0x10000 + ((char32_t{first} - 0xd800) << 10) + (unit - 0xdc00);
    }

    char16_t high = 0;
};

class Keyboard final : public KeyRequests {
  public:
    // At most this many spare keycodes are ours at a time for text (each
    // holds two characters, the second typed with Shift) and as many for
    // the keys bound when the connection opens; the others stay free for
    // other programs.
    static constexpr std::size_t most_bindings = 8;
    // The tag of a fetched request that has no reply.
    static constexpr std::uint8_t no_reply = 0xff;

    Keyboard(Keycode min_keycode, Keycode max_keycode);
    void use_xtest(std::uint8_t opcode) { xtest_opcode_ = opcode; }
    void use_xkb(std::uint8_t opcode, std::uint8_t first_event);

    // The requests that fetch the keyboard's description, each tagged; the
    // replies go to on_reply() with their tags (an empty reply for an error).
    void add_fetch(RequestList& out, std::vector<std::uint8_t>& tags);
    void on_reply(std::uint8_t tag, Bytes reply);
    // False when a fetch came back and neither description in it could be
    // read: the server lies.
    bool sound() const { return sound_; }
    bool has_map() const { return map_.has_value(); }

    // Events from the server: a core MappingNotify, or one of XKB's.
    void on_mapping_notify(Bytes event, Clock::time_point now);
    bool is_xkb_event(Bytes event) const;
    void on_xkb_event(Bytes event, Clock::time_point now);
    // The server's news was read up to `now` (after the events above).
    void looked(Clock::time_point now) { watch_.looked(now); }
    // The keymap changed under us and its fetch is due now.
    bool fetch_due(Clock::time_point now) const { return watch_.due(now); }
    // The keymap we hold is the server's: no change of others is waiting
    // for a fetch.
    bool current() const { return watch_.state() == KeymapWatch::State::current; }
    // The fetch add_fetch() made could not be sent.
    void fetch_dropped(Clock::time_point now) { watch_.fetch_failed(now); }

    // The bindings the keys of `codes` need and the keymap lacks, up to what
    // the free spare keycodes allow; the requests are added to `out`.
    void add_bindings(std::span<const std::uint8_t> codes, RequestList& out);

    // What pressing the keys and characters of `records` needs bound: the
    // keysyms no key offers now, and the keysyms they use on keycodes we
    // bound (which must not be recycled for the others). Empty when nothing
    // is missing.
    struct Wanted {
        std::vector<Keysym> missing;
        std::vector<Keysym> in_use;
        std::vector<Keysym> keys;  // those pressed by key code: no Shift may be added to them
    };
    void add_wanted(std::span<const INPUT> records, Wanted& wanted) const;
    // Binds what `wanted` misses, up to what the spare keycodes allow.
    // True when a keycode of ours takes another keysym: keys typed on it
    // before must have been read by the programs first.
    bool add_bindings(const Wanted& wanted, RequestList& out);
    // How many of `records`, from the first, can be pressed with the spare
    // keycodes we may bind at a time (all of them in the usual case, when
    // nothing is missing). Never cuts between a character's two surrogates.
    std::size_t typable_with_bindings(std::span<const INPUT> records) const;
    // Whether `records` press something no key offers now and that was not
    // found unbindable before.
    bool missing(std::span<const INPUT> records) const;

    // The requests that unbind our spare keycodes, but those of the keys
    // `_Glimwerk`'s scripts send (the next process finds those in place);
    // false when there is nothing to unbind.
    bool add_unbindings(RequestList& out) const;

    void key(std::uint16_t code, bool up, RequestList& out) override;
    void text(std::uint16_t unit, bool up, RequestList& out) override;

  private:
    enum Tag : std::uint8_t { xkb_use, xkb_map, xkb_names, xkb_state, core_map, modifier_map, tags };

    // Calls visit(keysym, keycode or nullopt, index of the first record of
    // that key or character) for each key and character `records` press.
    template <typename Visit> void each_press(std::span<const INPUT> records, Visit visit) const;
    bool is_ours(Keycode keycode) const;
    bool is_kept(Keycode keycode) const;

    void take_fetch();
    void choose_keys();
    // `kept`: bindings for the keys bound when the connection opens, which
    // stay in the server for the processes after this one.
    // `first_level`: keysyms pressed by key code, which no Shift may reach.
    bool bind(std::span<const Keysym> needed, RequestList& out, bool kept,
              std::span<const Keysym> first_level);
    void press(Keycode keycode, bool up, RequestList& out) const;

    Keycode min_keycode_;
    Keycode max_keycode_;
    std::uint8_t xtest_opcode_ = 0;
    std::optional<std::uint8_t> xkb_opcode_;
    std::uint8_t xkb_event_ = 0;

    std::array<std::vector<std::uint8_t>, tags> replies_;
    std::array<bool, tags> answered_{};
    int replies_wanted_ = 0;
    bool sound_ = true;

    std::optional<KeyboardMap> map_;
    KeyboardState state_;
    std::vector<Keycode> spare_;
    std::vector<Binding> ours_;  // least recently used first
    // Our recent bindings: the server announces each once per keyboard
    // device, and those announcements must not count as changes of others.
    struct OwnChange {
        Keycode keycode;
        Clock::time_point at;
    };
    std::vector<OwnChange> own_changes_;
    bool own_change(Keycode first, int count, Clock::time_point now);
    std::array<Keycode, 256> key_of_code_{};  // in the active group; 0 = none
    std::array<Keycode, 256> held_{};         // by Windows key code: the keycode its press used
    KeymapWatch watch_;

    std::vector<Keycode> kept_;       // ours that stay when the session ends
    std::vector<Keysym> unbindable_;  // skipped for want of a spare keycode, until the keymap changes
    // The character being typed: its key and the modifiers pressed for it.
    Utf16Joiner joiner_;
    std::optional<KeyPlace> typing_;
};

}  // namespace glimwerk::x11
