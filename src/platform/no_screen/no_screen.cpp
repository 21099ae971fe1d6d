// The screen queries and the readiness check for a backend that cannot
// answer them: the pointer and the screen are unknown (so glimwerk's pointer
// functions send nothing and position() gives nil), key codes have no scan
// codes, and ready() says why. The X backend links this until it answers
// these itself.
#include <cstdio>

#include "platform/input_status.h"
#include "platform_input.h"

BOOL GetCursorPos(LPPOINT) { return 0; }

int GetSystemMetrics(int) { return 0; }

UINT MapVirtualKeyW(UINT, UINT) { return 0; }

bool glimwerk::input_ready(char* why, std::size_t size)
{
    if (why != nullptr && size > 0)
        std::snprintf(why, size, "%s", "this build cannot read the screen or check the display");
    return false;
}
