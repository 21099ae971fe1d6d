// When to fetch the keymap anew: a small state machine fed with the
// keymap changes the server announces. Changes this backend made itself are
// known already and never lead to a fetch; a burst of changes from other
// programs (setxkbmap sends several) leads to one fetch once it has settled,
// and a change that comes while a fetch is under way to one more after it.
// The news is read only now and then (on a script's calls), so a change
// counts from the look before the one that saw it: one that came while a
// script was idle is due at once.
#pragma once

#include "platform/x11/deadline.h"

namespace glimwerk::x11 {

class KeymapWatch {
  public:
    enum class State {
        current,   // the keymap we hold is the server's
        changed,   // another program changed it; fetch once it settles
        fetching,  // asked for, answers not all in
    };

    // How long a burst of changes must be quiet before the fetch.
    static constexpr auto settle = std::chrono::milliseconds(30);

    State state() const { return state_; }

    // The server's news was read up to `now`.
    void looked(Clock::time_point now) { last_look_ = now; }
    // The news read now says another program changed the keymap (or the
    // group: anything that needs a fresh look), after the last look.
    void changed(Clock::time_point now);
    // True when the fetch is due now.
    bool due(Clock::time_point now) const { return state_ == State::changed && now >= quiet_until_; }
    void fetch_started() { state_ = State::fetching; }
    // The answers are in (or the fetch failed): the keymap is current again,
    // unless it changed once more meanwhile.
    void fetch_done(Clock::time_point now);
    // The fetch could not be asked for (the server is not reading): it is
    // due again once the server reads.
    void fetch_failed(Clock::time_point now);

  private:
    State state_ = State::current;
    Clock::time_point quiet_until_{};
    Clock::time_point last_look_{};
    bool changed_meanwhile_ = false;
};

}  // namespace glimwerk::x11
