// The keymap watch's transitions.
#include "platform/x11/keymap_watch.h"

#include <algorithm>

namespace glimwerk::x11 {

void KeymapWatch::changed(Clock::time_point now)
{
    if (state_ == State::fetching) {
        changed_meanwhile_ = true;
        return;
    }
    state_ = State::changed;
    // Last look at 100 ms, now 500 ms: due from 130 ms, so at once.
    quiet_until_ = std::min(now, last_look_) + settle;
}

void KeymapWatch::fetch_done(Clock::time_point now)
{
    // Leaves fetching first, or changed() below would only set the flag again and never schedule
    // the second fetch.
    state_ = State::current;
    if (changed_meanwhile_) {
        changed_meanwhile_ = false;
        changed(now);
    }
}

void KeymapWatch::fetch_failed(Clock::time_point now)
{
    state_ = State::changed;
    changed_meanwhile_ = false;
    quiet_until_ = now;
}

}  // namespace glimwerk::x11
