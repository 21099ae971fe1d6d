// The answers the backend waits for: each request that has a reply is
// noted with its sequence number and what it asked, and the server's
// replies and errors, which come in the order of the requests, are matched
// to them by the 16 bits of sequence number they carry.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/x11/bytes.h"

namespace glimwerk::x11 {

// What an awaited reply answers.
enum class Asked : std::uint8_t {
    xtest,            // QueryExtension "XTEST"
    xkb_extension,    // QueryExtension "XKEYBOARD"
    randr_extension,  // QueryExtension "RANDR"
    keyboard,         // a reply of the keyboard's fetch (the keyboard part tells which)
    randr_version,
    monitors,
    pointer,  // QueryPointer on our root
    fence,    // GetInputFocus, answered once everything before it was done
};

struct Awaited {
    std::uint64_t sequence;
    Asked asked;
    std::uint8_t tag;  // the asker's own detail (which of the keyboard's replies)
};

class Replies {
  public:
    Replies();
    void expect(std::uint64_t sequence, Asked asked, std::uint8_t tag = 0);
    // A reply or an error packet: the request it answers, if we wait for it.
    // Requests before it that got no answer are given up.
    std::optional<Awaited> match(Bytes packet);
    bool waiting() const { return !awaited_.empty(); }
    bool waiting_for(Asked asked) const;

  private:
    std::deque<Awaited> awaited_;
};

}  // namespace glimwerk::x11
