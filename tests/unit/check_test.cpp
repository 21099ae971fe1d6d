// check(): every accepted name against its Windows key code, the misses that
// matter, and many threads at once. The expected codes are written out here
// on their own, not taken from the library's table.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" int check(const char* name);

namespace {

// clang-format off
const std::vector<std::pair<const char*, int>> windows_codes = {
    {"DELETE", 0x2E}, {"DOWN", 0x28}, {"END", 0x23}, {"HOME", 0x24}, {"INSERT", 0x2D},
    {"LEFT", 0x25}, {"NEXT", 0x22}, {"PRIOR", 0x21}, {"RIGHT", 0x27}, {"UP", 0x26},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E}, {"F16", 0x7F}, {"F17", 0x80}, {"F18", 0x81},
    {"F19", 0x82}, {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85}, {"F23", 0x86}, {"F24", 0x87},
    {"ADD", 0x6B}, {"DECIMAL", 0x6E}, {"DIVIDE", 0x6F}, {"MULTIPLY", 0x6A}, {"NUMLOCK", 0x90},
    {"NUMPAD0", 0x60}, {"NUMPAD1", 0x61}, {"NUMPAD2", 0x62}, {"NUMPAD3", 0x63}, {"NUMPAD4", 0x64},
    {"NUMPAD5", 0x65}, {"NUMPAD6", 0x66}, {"NUMPAD7", 0x67}, {"NUMPAD8", 0x68}, {"NUMPAD9", 0x69},
    {"SEPARATOR", 0x6C}, {"SUBTRACT", 0x6D}, {"CAPITAL", 0x14}, {"CONTROL", 0x11},
    {"LCONTROL", 0xA2}, {"LMENU", 0xA4}, {"LSHIFT", 0xA0}, {"LWIN", 0x5B}, {"RMENU", 0xA5},
    {"RCONTROL", 0xA3}, {"RSHIFT", 0xA1}, {"RWIN", 0x5C}, {"SHIFT", 0x10}, {"ACCEPT", 0x1E},
    {"BACK", 0x08}, {"CANCEL", 0x03}, {"CLEAR", 0x0C}, {"CONVERT", 0x1C}, {"ESCAPE", 0x1B},
    {"EXECUTE", 0x2B}, {"FINAL", 0x18}, {"HANGEUL", 0x15}, {"HANGUL", 0x15}, {"HANJA", 0x19},
    {"HELP", 0x2F}, {"JUNJA", 0x17}, {"KANA", 0x15}, {"KANJI", 0x19}, {"LBUTTON", 0x01},
    {"MBUTTON", 0x04}, {"MENU", 0x12}, {"MODECHANGE", 0x1F}, {"NONCONVERT", 0x1D},
    {"PAUSE", 0x13}, {"PRINT", 0x2A}, {"RBUTTON", 0x02}, {"RETURN", 0x0D}, {"SELECT", 0x29},
    {"SNAPSHOT", 0x2C}, {"SPACE", 0x20}, {"TAB", 0x09}, {"APPS", 0x5D}, {"SLEEP", 0x5F},
    {"SCROLL", 0x91}, {"OEM_1", 0xBA}, {"OEM_2", 0xBF}, {"OEM_3", 0xC0}, {"OEM_4", 0xDB},
    {"OEM_5", 0xDC}, {"OEM_6", 0xDD}, {"OEM_7", 0xDE}, {"OEM_8", 0xDF}, {"PROCESSKEY", 0xE5},
    {"ATTN", 0xF6}, {"CRSEL", 0xF7}, {"EXSEL", 0xF8}, {"EREOF", 0xF9}, {"PLAY", 0xFA},
    {"ZOOM", 0xFB}, {"NONAME", 0xFC}, {"PA1", 0xFD},
};
// clang-format on

constexpr int unknown = 254;

TEST(Check, EveryNameGivesItsWindowsKeyCode)
{
    ASSERT_EQ(windows_codes.size(), 110u);
    for (const auto& [name, code] : windows_codes)
        EXPECT_EQ(check(name), code) << name;
}

TEST(Check, AnythingElseGives254)
{
    const std::string long_name(1 << 20, 'F');
    const char* misses[] = {
        "",
        "delete",
        "Delete",
        "dELETE",
        "F25",
        "F0",
        "F01",
        "NUMPAD10",
        "OEM_CLEAR",
        "OEM_9",
        "F1 ",
        " F1",
        "F1\n",
        "DELET",
        "DELETEE",
        "NUMPAD",
        "A",
        "a",
        "0",
        "9",
        "VK_DELETE",
        "PROCESSKEYS",
        "MODECHANGE_",
        "\xff",
        "\x80\x80",
        long_name.c_str(),
    };
    for (const char* name : misses)
        EXPECT_EQ(check(name), unknown) << '"' << std::string(name).substr(0, 20) << '"';
}

TEST(Check, PrefixOfAnEmbeddedZeroIsTheWholeName) { EXPECT_EQ(check("F1\0garbage"), 112); }

// Each name ends at the last byte of a page whose successor is unreadable, so
// a read past its terminating zero ends the test.
TEST(Check, NeverReadsPastTheTerminatingZero)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const guard = static_cast<char*>(map) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    std::vector<std::pair<std::string, int>> cases(windows_codes.begin(), windows_codes.end());
    for (std::size_t n = 0; n <= 12; ++n)
        cases.emplace_back(std::string(n, 'N'), unknown);
    cases.emplace_back("NONCONVERTS", unknown);
    for (const auto& [name, code] : cases) {
        char* const text = guard - name.size() - 1;
        std::memcpy(text, name.c_str(), name.size() + 1);
        EXPECT_EQ(check(text), code) << name;
    }
    munmap(map, 2 * page);
}

TEST(Check, NullGives254) { EXPECT_EQ(check(nullptr), unknown); }

TEST(Check, ConcurrentCallersAllGetTheRightAnswers)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 2000; ++round) {
                for (const auto& [name, code] : windows_codes)
                    wrong[t] += check(name) != code;
                wrong[t] += check("NUMPAD10") != unknown;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
