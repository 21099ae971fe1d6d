// The 110 virtual-key names that check() accepts and their Windows key
// codes, in the order a plain scan would try them. Letters and digits have
// no names: their key codes are the characters' own codes.
#pragma once

#include <string_view>

namespace glimwerk {

struct KeyName {
    std::string_view name;
    unsigned char code;
};

// clang-format off
inline constexpr KeyName key_names[] = {
    {"DELETE", 46}, {"DOWN", 40}, {"END", 35}, {"HOME", 36}, {"INSERT", 45},
    {"LEFT", 37}, {"NEXT", 34}, {"PRIOR", 33}, {"RIGHT", 39}, {"UP", 38},
    {"F1", 112}, {"F2", 113}, {"F3", 114}, {"F4", 115}, {"F5", 116}, {"F6", 117},
    {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121}, {"F11", 122}, {"F12", 123},
    {"F13", 124}, {"F14", 125}, {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129},
    {"F19", 130}, {"F20", 131}, {"F21", 132}, {"F22", 133}, {"F23", 134}, {"F24", 135},
    {"ADD", 107}, {"DECIMAL", 110}, {"DIVIDE", 111}, {"MULTIPLY", 106}, {"NUMLOCK", 144},
    {"NUMPAD0", 96}, {"NUMPAD1", 97}, {"NUMPAD2", 98}, {"NUMPAD3", 99}, {"NUMPAD4", 100},
    {"NUMPAD5", 101}, {"NUMPAD6", 102}, {"NUMPAD7", 103}, {"NUMPAD8", 104}, {"NUMPAD9", 105},
    {"SEPARATOR", 108}, {"SUBTRACT", 109},
    {"CAPITAL", 20}, {"CONTROL", 17}, {"LCONTROL", 162}, {"LMENU", 164}, {"LSHIFT", 160},
    {"LWIN", 91}, {"RMENU", 165}, {"RCONTROL", 163}, {"RSHIFT", 161}, {"RWIN", 92},
    {"SHIFT", 16},
    {"ACCEPT", 30}, {"BACK", 8}, {"CANCEL", 3}, {"CLEAR", 12}, {"CONVERT", 28},
    {"ESCAPE", 27}, {"EXECUTE", 43}, {"FINAL", 24}, {"HANGEUL", 21}, {"HANGUL", 21},
    {"HANJA", 25}, {"HELP", 47}, {"JUNJA", 23}, {"KANA", 21}, {"KANJI", 25},
    {"LBUTTON", 1}, {"MBUTTON", 4}, {"MENU", 18}, {"MODECHANGE", 31}, {"NONCONVERT", 29},
    {"PAUSE", 19}, {"PRINT", 42}, {"RBUTTON", 2}, {"RETURN", 13}, {"SELECT", 41},
    {"SNAPSHOT", 44}, {"SPACE", 32}, {"TAB", 9}, {"APPS", 93}, {"SLEEP", 95},
    {"SCROLL", 145},
    {"OEM_1", 186}, {"OEM_2", 191}, {"OEM_3", 192}, {"OEM_4", 219}, {"OEM_5", 220},
    {"OEM_6", 221}, {"OEM_7", 222}, {"OEM_8", 223},
    {"PROCESSKEY", 229},
    {"ATTN", 246}, {"CRSEL", 247}, {"EXSEL", 248}, {"EREOF", 249}, {"PLAY", 250},
    {"ZOOM", 251}, {"NONAME", 252}, {"PA1", 253},
};
// clang-format on

// What check() answers for a name that is not in the table.
inline constexpr int unknown_key = 254;

}  // namespace glimwerk
