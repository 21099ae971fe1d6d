// Windows: SendInput is always there to take input; what the system then
// does with it (a locked desktop, a window of higher integrity) it does not
// tell beforehand.
#include "platform/input_status.h"

namespace glimwerk {

bool input_ready(char* why, std::size_t size)
{
    if (why != nullptr && size > 0)
        why[0] = '\0';
    return true;
}

}  // namespace glimwerk
