// Prints the gperf input for the 110 key names, so the gperf baseline is
// generated from the library's own table at build time.
#include <cstdio>

#include "keys/key_names.h"

int main()
{
    std::puts("struct GperfKey { const char* name; int code; };");
    std::puts("%%");
    for (const glimwerk::KeyName& k : glimwerk::key_names)
        std::printf("%.*s, %d\n", static_cast<int>(k.name.size()), k.name.data(), k.code);
    std::puts("%%");
    return 0;
}
