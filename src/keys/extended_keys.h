// The key codes whose keys Windows reports as extended (their scan codes
// carry the E0 prefix): the navigation block, the right-hand Control and
// Alt, the Windows and menu keys, keypad Divide, Num Lock, Print Screen,
// Break and the media keys. A record for one of them sets
// KEYEVENTF_EXTENDEDKEY; without it Windows takes the arrows and the
// navigation block for their keypad twins (Shift+Left would not select).
#pragma once

namespace glimwerk {

// clang-format off
inline constexpr unsigned char extended_keys[] = {
    3,                                   // CANCEL (Break)
    33, 34, 35, 36, 37, 38, 39, 40,      // PRIOR NEXT END HOME LEFT UP RIGHT DOWN
    44, 45, 46,                          // SNAPSHOT INSERT DELETE
    91, 92, 93, 95,                      // LWIN RWIN APPS SLEEP
    111, 144,                            // DIVIDE NUMLOCK
    163, 165,                            // RCONTROL RMENU
    166, 167, 168, 169, 170, 171, 172,   // BROWSER_*
    173, 174, 175,                       // VOLUME_*
    176, 177, 178, 179,                  // MEDIA_*
    180, 181, 182, 183,                  // LAUNCH_*
};
// clang-format on

}  // namespace glimwerk
