// check() against a plain in-order scan of the tests' own table of the Windows
// virtual keys by code (tests/tables/windows_key_codes.h), not the library's.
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
#include "tests/tables/windows_key_codes.h"

extern "C" int check(const char* name);

namespace {

using glimwerk::tables::no_such_key;
using glimwerk::tables::windows_key_codes;
using glimwerk::tables::WindowsKeyCode;

int scan(const char* name)
{
    for (const WindowsKeyCode& key : windows_key_codes)
        if (std::strcmp(key.name, name) == 0)
            return key.code;
    return no_such_key;
}

}  // namespace

std::vector<std::string> glimwerk::fuzz::seed_inputs()
{
    std::vector<std::string> seeds;
    auto seed = [&](const std::string& bytes) { seeds.push_back(bytes); };
    for (const WindowsKeyCode& key : windows_key_codes) {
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
