// The key tables glimwerk reads, against mingw-w64's <windows.h>: every VK_
// constant the header defines is a name there with the header's value, and
// no name is there that the header lacks; each alias stands for the key the
// header names.
//
//   glimwerk_names        (under Wine; last line "N passed, M failed")
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "keys/key_aliases.h"
#include "keys/key_names.h"
#include "keys/more_key_names.h"

namespace {

struct Named {
    const char* name;
    int code;
};

// Every "#define VK_..." line of the header, as the build found it there; the
// values are the compiler's, from <windows.h> itself.
#define VK(name) Named{#name, VK_##name},
constexpr Named header_codes[] = {
#include "windows_vk_names.inc"
};
#undef VK

// clang-format off
#define ALIAS(alias, name) Named{alias, VK_##name}
constexpr Named header_aliases[] = {
    ALIAS("ENTER", RETURN), ALIAS("ESC", ESCAPE),   ALIAS("CTRL", CONTROL),    ALIAS("ALT", MENU),
    ALIAS("WIN", LWIN),     ALIAS("BACKSPACE", BACK), ALIAS("DEL", DELETE),    ALIAS("INS", INSERT),
    ALIAS("PAGEUP", PRIOR), ALIAS("PAGEDOWN", NEXT), ALIAS("CAPSLOCK", CAPITAL), ALIAS("PRINTSCREEN", SNAPSHOT),
};
// clang-format on
#undef ALIAS

int passed = 0;
int failed = 0;

void expect(bool ok, const std::string& what)
{
    ++(ok ? passed : failed);
    if (!ok)
        std::printf("FAIL %s\n", what.c_str());
}

// The table's code for `name`, or -1.
int table_code(std::string_view name)
{
    for (const auto& table : {std::begin(glimwerk::key_names), std::begin(glimwerk::more_key_names)}) {
        const auto end = table == std::begin(glimwerk::key_names) ? std::end(glimwerk::key_names)
                                                                  : std::end(glimwerk::more_key_names);
        for (auto k = table; k != end; ++k)
            if (k->name == name)
                return k->code;
    }
    return -1;
}

bool in_header(std::string_view name)
{
    return std::any_of(std::begin(header_codes), std::end(header_codes),
                       [&](const Named& n) { return name == n.name; });
}

}  // namespace

int main()
{
    for (const Named& n : header_codes)
        expect(table_code(n.name) == n.code, std::string("VK_") + n.name + " is " + std::to_string(n.code) +
                                                 ", the tables give " + std::to_string(table_code(n.name)));
    const std::size_t table_size = std::size(glimwerk::key_names) + std::size(glimwerk::more_key_names);
    expect(table_size == std::size(header_codes), "the tables have " + std::to_string(table_size) +
                                                      " names, the header " +
                                                      std::to_string(std::size(header_codes)));
    for (const glimwerk::KeyName& k : glimwerk::more_key_names)
        expect(in_header(k.name), "table name " + std::string(k.name) + " is not in the header");

    expect(std::size(glimwerk::key_aliases) == std::size(header_aliases), "number of aliases");
    for (const Named& alias : header_aliases) {
        const auto k = std::find_if(std::begin(glimwerk::key_aliases), std::end(glimwerk::key_aliases),
                                    [&](const glimwerk::KeyName& a) { return a.name == alias.name; });
        expect(k != std::end(glimwerk::key_aliases) && k->code == alias.code,
               std::string("alias ") + alias.name + " is " + std::to_string(alias.code));
    }

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
