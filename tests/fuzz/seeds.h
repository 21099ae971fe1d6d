// Fuzz targets write their own seed corpus from their own tables, when
// scripts/fuzz asks through GLIMWERK_FUZZ_SEEDS, so no seed files are kept
// in the repository.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace glimwerk::fuzz {

// The folder to write seeds into, or null for a normal fuzzing run.
inline const char* seed_folder() { return std::getenv("GLIMWERK_FUZZ_SEEDS"); }

inline void write_seed(const char* folder, int number, std::string_view bytes)
{
    const std::string path = std::string(folder) + "/seed-" + std::to_string(number);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace glimwerk::fuzz
