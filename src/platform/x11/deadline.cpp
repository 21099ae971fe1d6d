// Waiting on a descriptor until a deadline, restarting after signals.
#include "platform/x11/deadline.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace glimwerk::x11 {

Wait wait_for(int fd, short events, Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        const long long ns = left.count() > 0 ? left.count() : 0;
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        pollfd p{fd, events, 0};
        const int ready = ppoll(&p, 1, &timeout, nullptr);
        if (ready > 0)
            return (p.revents & POLLNVAL) != 0 ? Wait::failed : Wait::ready;
        if (ready == 0)
            return Wait::timed_out;
        if (errno != EINTR)
            return Wait::failed;
        // Interrupted: the loop waits again for what is left of the time.
    }
}

}  // namespace glimwerk::x11
