// check() against five other lookups over the same 110 names, in ns per
// lookup, on three workloads: half misses, all hits, all misses. Every
// lookup is called through a pointer, so none is inlined into the loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "baselines.h"
#include "keys/key_names.h"

extern "C" int check(const char* name);

namespace {

struct Method {
    const char* label;
    bench::Lookup lookup;
};

const Method methods[] = {
    {"check", check},
    {"gperf", bench::gperf},
    {"unordered_map", bench::unordered_map},
    {"length_first_byte", bench::length_first_byte},
    {"binary_search", bench::binary_search},
    {"linear_strcmp", bench::linear_strcmp},
};

// Near misses, one per name, so that misses look like the names callers
// get wrong: wrong case, one byte more or less, one byte changed.
std::string near_miss(std::string name, std::size_t i)
{
    switch (i % 4) {
    case 0:
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    case 1: return name + "1";
    case 2: return name.substr(0, name.size() - 1);
    default: name[name.size() / 2] = '_'; return name;
    }
}

struct Workloads {
    std::vector<std::string> storage;
    std::vector<const char*> half, hits, misses;
};

const Workloads& workloads()
{
    static const Workloads w = [] {
        Workloads w;
        std::size_t i = 0;
        for (const glimwerk::KeyName& k : glimwerk::key_names) {
            w.storage.emplace_back(k.name);
            w.storage.push_back(near_miss(std::string(k.name), i++));
        }
        for (std::size_t j = 0; j < w.storage.size(); ++j) {
            const char* name = w.storage[j].c_str();
            w.half.push_back(name);
            (j % 2 == 0 ? w.hits : w.misses).push_back(name);
        }
        std::mt19937 shuffle(2026);
        for (auto* list : {&w.half, &w.hits, &w.misses})
            std::shuffle(list->begin(), list->end(), shuffle);
        return w;
    }();
    return w;
}

void run(benchmark::State& state, bench::Lookup lookup, const std::vector<const char*>* names)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup((*names)[i]));
        if (++i == names->size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Every lookup must answer as check() does, or its figure means nothing.
bool all_agree()
{
    bool agree = true;
    for (const char* name : workloads().half)
        for (const Method& m : methods)
            if (m.lookup(name) != check(name)) {
                std::fprintf(stderr, "check_bench: %s(\"%s\") = %d, check = %d\n", m.label, name,
                             m.lookup(name), check(name));
                agree = false;
            }
    return agree;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!all_agree())
        return 1;
    const Workloads& w = workloads();
    const std::pair<const char*, const std::vector<const char*>*> loads[] = {
        {"half_misses", &w.half}, {"all_hits", &w.hits}, {"all_misses", &w.misses}};
    for (const auto& [load, names] : loads)
        for (const Method& m : methods)
            benchmark::RegisterBenchmark((std::string(load) + "/" + m.label).c_str(), run, m.lookup, names);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
