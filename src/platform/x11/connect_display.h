// The whole connection set-up for one display name before one deadline:
// parse the name, connect, find the cookie, make the set-up exchange, pick
// the screen. No thread, no exception; what fails releases what it opened.
#pragma once

#include "platform/x11/deadline.h"
#include "platform/x11/descriptor.h"
#include "platform/x11/setup.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace glimwerk::x11 {

// How a failed set-up failed, for deciding when to try again.
enum class SetupFailure {
    none,
    absent,     // nothing there to talk to: no name, no server listening, no such host; fails at once
    unusable,   // a server answered but cannot be used: refused, malformed, no such screen
    timed_out,  // a server was reached but did not answer before the deadline
};

// A short sentence for a person: "cannot connect to :1: no X server is
// listening". Fixed size, so making one cannot fail.
struct SetupMessage {
    std::array<char, 512> text{};

    const char* c_str() const { return text.data(); }
    std::string_view view() const { return text.data(); }
};

struct OpenedDisplay {
    SetupFailure failure = SetupFailure::absent;
    SetupMessage message;  // empty when the set-up succeeded
    Descriptor socket;     // connected, non-blocking, close-on-exec; the set-up is done on it
    Setup setup;
    std::size_t screen = 0;  // the index into setup.screens the name asks for

    bool ok() const { return failure == SetupFailure::none; }
};

// `name` is $DISPLAY's value (may be null). The cookie comes from the file
// $XAUTHORITY or $HOME/.Xauthority names. A timeout's message gives the time
// from this call to the deadline.
OpenedDisplay connect_display(const char* name, Deadline deadline) noexcept;

}  // namespace glimwerk::x11
