// Calls the DLL's exported check() the way a native program would
// (LoadLibrary + GetProcAddress) and compares it with <windows.h>'s own
// VK_ constants for every accepted name, then with names it must reject.
//
//   check_names PATH-TO-_Glimwerk.dll
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "keys/key_names.h"

namespace {

struct Named {
    const char* name;
    int code;
};

// The oracle: the platform header's value for each name behind VK_.
// clang-format off
#define VK(name) Named{#name, VK_##name}
constexpr Named platform_codes[] = {
    VK(DELETE), VK(DOWN), VK(END), VK(HOME), VK(INSERT), VK(LEFT), VK(NEXT), VK(PRIOR),
    VK(RIGHT), VK(UP),
    VK(F1), VK(F2), VK(F3), VK(F4), VK(F5), VK(F6), VK(F7), VK(F8), VK(F9), VK(F10),
    VK(F11), VK(F12), VK(F13), VK(F14), VK(F15), VK(F16), VK(F17), VK(F18), VK(F19),
    VK(F20), VK(F21), VK(F22), VK(F23), VK(F24),
    VK(ADD), VK(DECIMAL), VK(DIVIDE), VK(MULTIPLY), VK(NUMLOCK),
    VK(NUMPAD0), VK(NUMPAD1), VK(NUMPAD2), VK(NUMPAD3), VK(NUMPAD4), VK(NUMPAD5),
    VK(NUMPAD6), VK(NUMPAD7), VK(NUMPAD8), VK(NUMPAD9), VK(SEPARATOR), VK(SUBTRACT),
    VK(CAPITAL), VK(CONTROL), VK(LCONTROL), VK(LMENU), VK(LSHIFT), VK(LWIN), VK(RMENU),
    VK(RCONTROL), VK(RSHIFT), VK(RWIN), VK(SHIFT),
    VK(ACCEPT), VK(BACK), VK(CANCEL), VK(CLEAR), VK(CONVERT), VK(ESCAPE), VK(EXECUTE),
    VK(FINAL), VK(HANGEUL), VK(HANGUL), VK(HANJA), VK(HELP), VK(JUNJA), VK(KANA),
    VK(KANJI), VK(LBUTTON), VK(MBUTTON), VK(MENU), VK(MODECHANGE), VK(NONCONVERT),
    VK(PAUSE), VK(PRINT), VK(RBUTTON), VK(RETURN), VK(SELECT), VK(SNAPSHOT), VK(SPACE),
    VK(TAB), VK(APPS), VK(SLEEP), VK(SCROLL),
    VK(OEM_1), VK(OEM_2), VK(OEM_3), VK(OEM_4), VK(OEM_5), VK(OEM_6), VK(OEM_7), VK(OEM_8),
    VK(PROCESSKEY),
    VK(ATTN), VK(CRSEL), VK(EXSEL), VK(EREOF), VK(PLAY), VK(ZOOM), VK(NONAME), VK(PA1),
};
// clang-format on
#undef VK

// Case, blanks, prefixes, one past a run, real constants that are not
// accepted names, letters and digits (which have no names).
const std::string long_name(5000, 'F');
const char* const rejected[] = {
    "",          "delete",   "Delete",    "dELETE",   "F1 ",
    " F1",       "F0",       "F25",       "NUMPAD10", "OEM_9",
    "OEM_CLEAR", "OEM_PLUS", "VK_DELETE", "ESC",      "CTRL",
    "ALT",       "ENTER",    "A",         "a",        "Z",
    "0",         "7",        "F",         "F1\t",     long_name.c_str(),
};

int passed = 0;
int failed = 0;

void expect(bool ok, const std::string& what)
{
    ++(ok ? passed : failed);
    if (!ok)
        std::printf("FAIL %s\n", what.c_str());
}

void expect_code(const char* name, int wanted, int got)
{
    expect(got == wanted, "check(\"" + std::string(name).substr(0, 40) + "\") gave " + std::to_string(got) +
                              ", expected " + std::to_string(wanted));
}

bool in_platform_codes(std::string_view name)
{
    for (const Named& n : platform_codes)
        if (name == n.name)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_names PATH-TO-_Glimwerk.dll\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        std::printf("FAIL LoadLibrary %s (%lu)\n0 passed, 1 failed\n", argv[1], GetLastError());
        return 1;
    }
    using Check = int (*)(const char*);  // cdecl, exported undecorated
    // Through void*: FARPROC's declared type is not the export's real one.
    const auto check = reinterpret_cast<Check>(reinterpret_cast<void*>(GetProcAddress(library, "check")));
    if (!check) {
        std::printf("FAIL GetProcAddress \"check\" (%lu)\n0 passed, 1 failed\n", GetLastError());
        return 1;
    }

    // The oracle covers exactly the library's own list of names.
    expect(std::size(platform_codes) == std::size(glimwerk::key_names),
           "the library lists " + std::to_string(std::size(glimwerk::key_names)) + " names, the test " +
               std::to_string(std::size(platform_codes)));
    for (const glimwerk::KeyName& k : glimwerk::key_names)
        expect(in_platform_codes(k.name), "library name " + std::string(k.name) + " has no VK_ row here");

    for (const Named& n : platform_codes)
        expect_code(n.name, n.code, check(n.name));
    for (const char* name : rejected)
        expect_code(name, glimwerk::unknown_key, check(name));

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
