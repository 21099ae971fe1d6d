// The lookups check() is measured against, all over key_names.
#include "baselines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "keys/key_names.h"

namespace bench {
namespace {

using glimwerk::key_names;
using glimwerk::unknown_key;

#include "keys_gperf.h"

// The table's names are string literals, so their data is zero-terminated.
const char* c_name(const glimwerk::KeyName& k) { return k.name.data(); }

// Must be at least the length of the longest table name: length_first_byte() has rows for lengths
// 0 to 10 only, and a longer name would index past them while they are filled.
constexpr std::size_t longest = 10;

}  // namespace

int linear_strcmp(const char* name)
{
    for (const glimwerk::KeyName& k : key_names)
        if (std::strcmp(name, c_name(k)) == 0)
            return k.code;
    return unknown_key;
}

int unordered_map(const char* name)
{
    // Built on the first call, so that call also pays for the filling. The keys are views of the
    // table's literals, which outlive the map; emplace() keeps the first of two equal names, as
    // the linear scan does.
    static const std::unordered_map<std::string_view, int> map = [] {
        std::unordered_map<std::string_view, int> m;
        for (const glimwerk::KeyName& k : key_names)
            m.emplace(k.name, k.code);
        return m;
    }();
    const auto it = map.find(std::string_view(name));
    return it == map.end() ? unknown_key : it->second;
}

int binary_search(const char* name)
{
    static const auto sorted = [] {
        std::array<glimwerk::KeyName, std::size(key_names)> rows{};
        std::copy(std::begin(key_names), std::end(key_names), rows.begin());
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return rows;
    }();
    // The rows were sorted with string_view's <, the search compares with strcmp. Both order by
    // unsigned bytes, a prefix before the longer name, so the search may rely on the sort.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), name, [](const auto& row, const char* n) {
        return std::strcmp(c_name(row), n) < 0;
    });
    // lower_bound() gives the first row not below the name, which may be another name or the end,
    // hence both tests.
    return it != sorted.end() && std::strcmp(c_name(*it), name) == 0 ? it->code : unknown_key;
}

// Buckets by length and first byte, filled once; a lookup compares only the
// few names of its bucket.
int length_first_byte(const char* name)
{
    struct Bucket {
        unsigned char first = 0;
        unsigned char count = 0;
    };
    static const auto index = [] {
        struct Index {
            std::array<glimwerk::KeyName, std::size(key_names)> rows{};
            std::array<std::array<Bucket, 128>, longest + 1> buckets{};
        } ix;
        std::copy(std::begin(key_names), std::end(key_names), ix.rows.begin());
        // Sorting by length, then first byte, makes the names of a bucket neighbours, so a start
        // and a count describe it.
        std::sort(ix.rows.begin(), ix.rows.end(), [](const auto& a, const auto& b) {
            return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name[0] < b.name[0];
        });
        for (std::size_t i = 0; i < ix.rows.size(); ++i) {
            Bucket& b = ix.buckets[ix.rows[i].name.size()][static_cast<unsigned char>(ix.rows[i].name[0])];
            // Only the bucket's first row sets the start. Both fields are bytes, which limits the
            // table to 255 rows.
            if (b.count++ == 0)
                b.first = static_cast<unsigned char>(i);
        }
        return ix;
    }();
    // Counting stops at 11, so an overlong name is rejected without being read to its end.
    std::size_t n = 0;
    while (n <= longest && name[n] != '\0')
        ++n;
    // Bytes from 128 up have no column and must be turned away before the buckets are indexed.
    const auto first = static_cast<unsigned char>(name[0]);
    if (n > longest || first >= 128)
        return unknown_key;
    const Bucket b = index.buckets[n][first];
    // The bucket already fixes the length, so comparing n bytes decides equality; an empty bucket
    // has count 0 and skips the loop.
    for (unsigned i = b.first; i < b.first + b.count; ++i)
        if (std::memcmp(index.rows[i].name.data(), name, n) == 0)
            return index.rows[i].code;
    return unknown_key;
}

int gperf(const char* name)
{
    const GperfKey* k = Perfect_Hash::in_word_set(name, std::strlen(name));
    return k == nullptr ? unknown_key : k->code;
}

}  // namespace bench
