// Matching replies and errors to the requests that wait for them.
#include "platform/x11/replies.h"

#include <algorithm>

#include "platform/x11/requests.h"

namespace glimwerk::x11 {

Replies::Replies() = default;

void Replies::expect(std::uint64_t sequence, Asked asked, std::uint8_t tag)
{
    awaited_.push_back({sequence, asked, tag});
}

std::optional<Awaited> Replies::match(Bytes packet)
{
    const std::uint16_t sequence = packet_sequence(packet);
    // Every awaited request gets exactly one reply or error, in order, so
    // the answer belongs to the oldest one with these 16 bits; older ones
    // without an answer cannot be answered any more.
    const auto found = std::find_if(awaited_.begin(), awaited_.end(), [&](const Awaited& a) {
        return static_cast<std::uint16_t>(a.sequence) == sequence;
    });
    if (found == awaited_.end())
        return std::nullopt;
    const Awaited answered = *found;
    awaited_.erase(awaited_.begin(), found + 1);
    return answered;
}

bool Replies::waiting_for(Asked asked) const
{
    return std::any_of(awaited_.begin(), awaited_.end(), [&](const Awaited& a) { return a.asked == asked; });
}

}  // namespace glimwerk::x11
