// check(): every accepted name against its Windows key code, the misses that
// matter, and many threads at once. The expected codes come from the tests'
// own table (tests/tables/windows_key_codes.h), not from the library's.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tables/windows_key_codes.h"

// Gives names to check() and compares each answer with the tests' own table or with the code for
// an unknown name. The table drives a plain pass, a pass with each string placed against an
// unreadable page, and a pass from eight threads at once; hand-picked strings and null cover the
// misses. The tests share only that constant table, so they can run in any order.
extern "C" int check(const char* name);

namespace {

using glimwerk::tables::windows_key_codes;

constexpr int unknown = glimwerk::tables::no_such_key;

TEST(Check, EveryNameGivesItsWindowsKeyCode)
{
    for (const auto& [name, code] : windows_key_codes)
        EXPECT_EQ(check(name), code) << name;
}

TEST(Check, AnythingElseGives254)
{
    // 1 << 20 makes a name of 1048576 letters. It is declared before the array because the array
    // keeps only its c_str() pointer.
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
    // The failure message is cut to 20 characters, or the megabyte name would be printed whole.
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
    std::vector<std::pair<std::string, int>> cases;
    for (const auto& [name, code] : windows_key_codes)
        cases.emplace_back(name, code);
    // Lengths 0 to 12 run from the empty name to past the longest accepted ones, which have 10
    // characters, such as NONCONVERT.
    for (std::size_t n = 0; n <= 12; ++n)
        cases.emplace_back(std::string(n, 'N'), unknown);
    cases.emplace_back("NONCONVERTS", unknown);
    for (const auto& [name, code] : cases) {
        // "F1" starts at guard - 3, so its zero lands on guard - 1, the last readable byte.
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
    threads.reserve(8);
    // Each thread writes only its own slot and the slots are read after the joins, so no lock is
    // needed.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 2000; ++round) {
                for (const auto& [name, code] : windows_key_codes)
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
