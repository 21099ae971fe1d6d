// Building and handing over one input record.
#pragma once

#include <cstring>

#include "platform_input.h"

namespace glimwerk {

// Every record starts as all-zero bytes, padding included; handlers set
// only what they need.
inline INPUT blank_record(DWORD type)
{
    INPUT record;
    std::memset(&record, 0, sizeof record);
    record.type = type;
    return record;
}

// One record per injection, always; what the platform answers is not used.
inline void inject(INPUT& record) { SendInput(1, &record, sizeof(INPUT)); }

}  // namespace glimwerk
