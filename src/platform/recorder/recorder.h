// A backend for unit tests: SendInput keeps every call it receives, records
// and all, so a test can assert record contents field by field.
#pragma once

#include <vector>

#include "platform_input.h"

namespace glimwerk::recorder {

struct Call {
    UINT count;
    int record_size;
    std::vector<INPUT> records;
};

// Every SendInput call since the last clear(), in call order.
std::vector<Call> calls();
void clear();

}  // namespace glimwerk::recorder
