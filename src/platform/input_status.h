// Whether input can be sent now, for a script that asks before it starts.
// Every backend defines it; none raises or prints.
#pragma once

#include <cstddef>

namespace glimwerk {

// True when input can be sent now. Otherwise false, with a short sentence
// for a person in `why` ("DISPLAY is not set", "the X server has no XTEST"),
// cut to `size` bytes with its terminating zero.
bool input_ready(char* why, std::size_t size);

}  // namespace glimwerk
