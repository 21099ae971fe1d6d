// Building and handing over one input record.
#pragma once

#include "platform_input.h"

namespace glimwerk {

// Every record starts as all-zero bytes; handlers set only what they need.
inline INPUT blank_record(DWORD type)
{
    INPUT record{};
    record.type = type;
    return record;
}

// One record per injection, always; what the platform answers is not used.
inline void inject(INPUT& record)
{
    SendInput(1, &record, sizeof(INPUT));
}

}  // namespace glimwerk
