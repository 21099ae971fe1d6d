// The virtual-key names Windows defines beyond the 110 of check(), with
// their key codes. Together with key_names they are every VK_ constant of
// <windows.h> without its prefix (tests/windows checks that list against the
// header itself); the second module takes names from both.
#pragma once

#include "keys/key_names.h"

namespace glimwerk {

// clang-format off
inline constexpr KeyName more_key_names[] = {
    {"XBUTTON1", 5}, {"XBUTTON2", 6},
    {"IME_ON", 22}, {"IME_OFF", 26},
    {"NAVIGATION_VIEW", 136}, {"NAVIGATION_MENU", 137}, {"NAVIGATION_UP", 138},
    {"NAVIGATION_DOWN", 139}, {"NAVIGATION_LEFT", 140}, {"NAVIGATION_RIGHT", 141},
    {"NAVIGATION_ACCEPT", 142}, {"NAVIGATION_CANCEL", 143},
    {"OEM_NEC_EQUAL", 146}, {"OEM_FJ_JISHO", 146}, {"OEM_FJ_MASSHOU", 147},
    {"OEM_FJ_TOUROKU", 148}, {"OEM_FJ_LOYA", 149}, {"OEM_FJ_ROYA", 150},
    {"BROWSER_BACK", 166}, {"BROWSER_FORWARD", 167}, {"BROWSER_REFRESH", 168},
    {"BROWSER_STOP", 169}, {"BROWSER_SEARCH", 170}, {"BROWSER_FAVORITES", 171},
    {"BROWSER_HOME", 172},
    {"VOLUME_MUTE", 173}, {"VOLUME_DOWN", 174}, {"VOLUME_UP", 175},
    {"MEDIA_NEXT_TRACK", 176}, {"MEDIA_PREV_TRACK", 177}, {"MEDIA_STOP", 178},
    {"MEDIA_PLAY_PAUSE", 179},
    {"LAUNCH_MAIL", 180}, {"LAUNCH_MEDIA_SELECT", 181}, {"LAUNCH_APP1", 182},
    {"LAUNCH_APP2", 183},
    {"OEM_PLUS", 187}, {"OEM_COMMA", 188}, {"OEM_MINUS", 189}, {"OEM_PERIOD", 190},
    {"GAMEPAD_A", 195}, {"GAMEPAD_B", 196}, {"GAMEPAD_X", 197}, {"GAMEPAD_Y", 198},
    {"GAMEPAD_RIGHT_SHOULDER", 199}, {"GAMEPAD_LEFT_SHOULDER", 200},
    {"GAMEPAD_LEFT_TRIGGER", 201}, {"GAMEPAD_RIGHT_TRIGGER", 202},
    {"GAMEPAD_DPAD_UP", 203}, {"GAMEPAD_DPAD_DOWN", 204}, {"GAMEPAD_DPAD_LEFT", 205},
    {"GAMEPAD_DPAD_RIGHT", 206}, {"GAMEPAD_MENU", 207}, {"GAMEPAD_VIEW", 208},
    {"GAMEPAD_LEFT_THUMBSTICK_BUTTON", 209}, {"GAMEPAD_RIGHT_THUMBSTICK_BUTTON", 210},
    {"GAMEPAD_LEFT_THUMBSTICK_UP", 211}, {"GAMEPAD_LEFT_THUMBSTICK_DOWN", 212},
    {"GAMEPAD_LEFT_THUMBSTICK_RIGHT", 213}, {"GAMEPAD_LEFT_THUMBSTICK_LEFT", 214},
    {"GAMEPAD_RIGHT_THUMBSTICK_UP", 215}, {"GAMEPAD_RIGHT_THUMBSTICK_DOWN", 216},
    {"GAMEPAD_RIGHT_THUMBSTICK_RIGHT", 217}, {"GAMEPAD_RIGHT_THUMBSTICK_LEFT", 218},
    {"OEM_AX", 225}, {"OEM_102", 226}, {"ICO_HELP", 227}, {"ICO_00", 228},
    {"ICO_CLEAR", 230}, {"PACKET", 231},
    {"OEM_RESET", 233}, {"OEM_JUMP", 234}, {"OEM_PA1", 235}, {"OEM_PA2", 236},
    {"OEM_PA3", 237}, {"OEM_WSCTRL", 238}, {"OEM_CUSEL", 239}, {"OEM_ATTN", 240},
    {"OEM_FINISH", 241}, {"OEM_COPY", 242}, {"OEM_AUTO", 243}, {"OEM_ENLW", 244},
    {"OEM_BACKTAB", 245},
    {"OEM_CLEAR", 254},
};
// clang-format on

}  // namespace glimwerk
