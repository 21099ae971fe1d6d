// Writes a target's seeds when GLIMWERK_FUZZ_SEEDS names a folder, before
// libFuzzer starts; otherwise does nothing.
#include "tests/fuzz/seeds.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("GLIMWERK_FUZZ_SEEDS");
    if (folder == nullptr)
        return 0;
    int number = 0;
    for (const std::string& seed : glimwerk::fuzz::seed_inputs()) {
        const std::string path = std::string(folder) + "/seed-" + std::to_string(number++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size() ||
            std::fclose(f) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    std::exit(0);
}
