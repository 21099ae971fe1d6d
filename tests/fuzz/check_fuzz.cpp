// check() against a plain in-order scan of a table of its own: the Windows
// virtual keys by code, written out here apart from the library's table.
// Every input, as a zero-terminated name, must get the same answer.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/seeds.h"

extern "C" int check(const char* name);

namespace {

struct VirtualKey {
    const char* name;
    int code;
};

// clang-format off
constexpr VirtualKey virtual_keys[] = {
    {"LBUTTON", 1}, {"RBUTTON", 2}, {"CANCEL", 3}, {"MBUTTON", 4}, {"BACK", 8}, {"TAB", 9},
    {"CLEAR", 12}, {"RETURN", 13}, {"SHIFT", 16}, {"CONTROL", 17}, {"MENU", 18}, {"PAUSE", 19},
    {"CAPITAL", 20}, {"KANA", 21}, {"HANGEUL", 21}, {"HANGUL", 21}, {"JUNJA", 23}, {"FINAL", 24},
    {"HANJA", 25}, {"KANJI", 25}, {"ESCAPE", 27}, {"CONVERT", 28}, {"NONCONVERT", 29},
    {"ACCEPT", 30}, {"MODECHANGE", 31}, {"SPACE", 32}, {"PRIOR", 33}, {"NEXT", 34}, {"END", 35},
    {"HOME", 36}, {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"SELECT", 41},
    {"PRINT", 42}, {"EXECUTE", 43}, {"SNAPSHOT", 44}, {"INSERT", 45}, {"DELETE", 46}, {"HELP", 47},
    {"LWIN", 91}, {"RWIN", 92}, {"APPS", 93}, {"SLEEP", 95},
    {"NUMPAD0", 96}, {"NUMPAD1", 97}, {"NUMPAD2", 98}, {"NUMPAD3", 99}, {"NUMPAD4", 100},
    {"NUMPAD5", 101}, {"NUMPAD6", 102}, {"NUMPAD7", 103}, {"NUMPAD8", 104}, {"NUMPAD9", 105},
    {"MULTIPLY", 106}, {"ADD", 107}, {"SEPARATOR", 108}, {"SUBTRACT", 109}, {"DECIMAL", 110},
    {"DIVIDE", 111},
    {"F1", 112}, {"F2", 113}, {"F3", 114}, {"F4", 115}, {"F5", 116}, {"F6", 117}, {"F7", 118},
    {"F8", 119}, {"F9", 120}, {"F10", 121}, {"F11", 122}, {"F12", 123}, {"F13", 124},
    {"F14", 125}, {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129}, {"F19", 130},
    {"F20", 131}, {"F21", 132}, {"F22", 133}, {"F23", 134}, {"F24", 135},
    {"NUMLOCK", 144}, {"SCROLL", 145},
    {"LSHIFT", 160}, {"RSHIFT", 161}, {"LCONTROL", 162}, {"RCONTROL", 163}, {"LMENU", 164},
    {"RMENU", 165},
    {"OEM_1", 186}, {"OEM_2", 191}, {"OEM_3", 192}, {"OEM_4", 219}, {"OEM_5", 220},
    {"OEM_6", 221}, {"OEM_7", 222}, {"OEM_8", 223}, {"PROCESSKEY", 229},
    {"ATTN", 246}, {"CRSEL", 247}, {"EXSEL", 248}, {"EREOF", 249}, {"PLAY", 250}, {"ZOOM", 251},
    {"NONAME", 252}, {"PA1", 253},
};
// clang-format on
static_assert(std::size(virtual_keys) == 110);

constexpr int no_such_key = 254;

int scan(const char* name)
{
    for (const VirtualKey& key : virtual_keys)
        if (std::strcmp(key.name, name) == 0)
            return key.code;
    return no_such_key;
}

}  // namespace

std::vector<std::string> glimwerk::fuzz::seed_inputs()
{
    std::vector<std::string> seeds;
    auto seed = [&](const std::string& bytes) { seeds.push_back(bytes); };
    for (const VirtualKey& key : virtual_keys) {
        const std::string name = key.name;
        std::string lower = name, one_off = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        one_off.back() = static_cast<char>(one_off.back() + 1);
        seed(name);
        seed(lower);
        seed(lower.substr(0, 1) + name.substr(1));
        seed(one_off);
        seed(name.substr(0, name.size() - 1));
        seed(name + "X");
        seed(name + " ");
        seed(" " + name);
        seed("VK_" + name);
        seed(name + std::string(1, '\0') + "X");  // the name ends at the zero byte
    }
    for (const char* miss : {"", "F25", "F0", "F01", "NUMPAD10", "OEM_CLEAR", "OEM_9", "\xff", "\x80\x80"})
        seed(miss);
    seed(std::string(4096, 'F'));
    seed("DELETE" + std::string(1000, ' '));
    seed(std::string(255, '\xff'));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly as long as the name and its terminator, so that ASan sees any
    // read past the end.
    const std::unique_ptr<char[]> name(new char[size + 1]);
    std::memcpy(name.get(), data, size);
    name[size] = '\0';
    const int want = scan(name.get());
    const int got = check(name.get());
    if (got != want) {
        std::fprintf(stderr, "check: \"%.64s\" (%zu bytes) gave %d, the table says %d\n", name.get(),
                     std::strlen(name.get()), got, want);
        std::abort();
    }
    return 0;
}
