// check(): virtual-key name -> key code, for native callers.
//
// The names are hashed into a collision-free table built at compile time, so
// a lookup reads at most one byte past the longest name, makes one string
// comparison, allocates nothing and consults no locale. The answers are those
// of a plain in-order scan of key_names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "keys/key_names.h"
#include "platform/export.h"

namespace glimwerk {
namespace {

static_assert(std::size(key_names) == 110);

constexpr std::size_t longest_name = [] {
    std::size_t n = 0;
    for (const KeyName& k : key_names)
        n = std::max(n, k.name.size());
    return n;
}();

constexpr std::uint32_t slot_bits = 11;
constexpr std::uint8_t empty_slot = 0xFF;

// FNV-1a; the slot is taken from the high bits, which mix best.
constexpr std::uint32_t slot_of(std::uint32_t seed, std::string_view name)
{
    std::uint32_t h = seed;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h >> (32 - slot_bits);
}

struct NameIndex {
    std::uint32_t seed;
    std::array<std::uint8_t, std::size_t{1} << slot_bits> row;  // slot -> row of key_names
};

// Tries seeds until every name lands in a slot of its own.
constexpr NameIndex build_index()
{
    for (std::uint32_t seed = 2166136261u;; ++seed) {
        NameIndex index{seed, {}};
        for (auto& r : index.row)
            r = empty_slot;
        bool collided = false;
        for (std::size_t i = 0; i < std::size(key_names) && !collided; ++i) {
            auto& r = index.row[slot_of(seed, key_names[i].name)];
            collided = r != empty_slot;
            r = static_cast<std::uint8_t>(i);
        }
        if (!collided)
            return index;
    }
}

constexpr NameIndex name_index = build_index();

constexpr int lookup(const char* name)
{
    if (name == nullptr)
        return unknown_key;
    std::size_t n = 0;
    while (n <= longest_name && name[n] != '\0')
        ++n;
    if (n > longest_name)
        return unknown_key;
    const std::string_view text(name, n);
    const std::uint8_t row = name_index.row[slot_of(name_index.seed, text)];
    if (row == empty_slot || key_names[row].name != text)
        return unknown_key;
    return key_names[row].code;
}

static_assert(lookup("DELETE") == 46 && lookup("PA1") == 253 && lookup("delete") == unknown_key);

}  // namespace
}  // namespace glimwerk

GLIMWERK_EXPORT int check(const char* name) { return glimwerk::lookup(name); }
