// Fuzz targets make their own seed corpus from their own tables: run with
// GLIMWERK_FUZZ_SEEDS=FOLDER, a target writes its seeds there and exits
// (scripts/fuzz does this), so no seed files live in the repository.
#pragma once

#include <string>
#include <vector>

namespace glimwerk::fuzz {

// Each target defines its seeds.
std::vector<std::string> seed_inputs();

}  // namespace glimwerk::fuzz
