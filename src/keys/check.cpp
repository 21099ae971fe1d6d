// check(): virtual-key name -> key code, for native callers.
//
// A name is read byte by byte up to its terminating zero (never past it, and
// never more than 11 bytes), packed into two words as it is read, hashed by
// one multiply into a collision-free table built at compile time, and
// compared once, word for word, with the one name in its slot. Nothing is
// allocated and no locale is consulted. The answers are those of a plain
// in-order scan of key_names.
#include <array>
#include <cstddef>
#include <cstdint>

#include "keys/key_names.h"
#include "platform/export.h"

namespace glimwerk {
namespace {

static_assert(std::size(key_names) == 110);

// Up to 10 bytes, little-endian: bytes 0..7 in `low`, 8 and 9 in `high`.
// Unused bytes are zero, and no name holds a zero byte, so two names pack
// alike only when they are equal.
struct Packed {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

constexpr std::size_t longest_name = 10;

constexpr Packed pack(std::string_view name)
{
    Packed p;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(name[i]);
        (i < 8 ? p.low : p.high) |= byte << (8 * (i % 8));
    }
    return p;
}

static_assert([] {
    for (const KeyName& k : key_names)
        if (k.name.empty() || k.name.size() > longest_name || k.name.find('\0') != k.name.npos)
            return false;
    return true;
}());

constexpr std::uint32_t slot_bits = 10;
constexpr std::uint64_t high_mix = 0x9E3779B97F4A7C15u;

constexpr std::uint32_t slot_of(std::uint64_t seed, Packed p)
{
    return static_cast<std::uint32_t>((p.low * seed + p.high * high_mix) >> (64 - slot_bits));
}

struct Row {
    Packed name;
    int code;
};

// Every free slot points at the last row, which holds the empty name and
// the answer for unknown names: whatever lands there compares unequal, or
// is the empty string, which is unknown too.
struct NameIndex {
    std::uint64_t seed;
    std::array<std::uint8_t, std::size_t{1} << slot_bits> row;
    std::array<Row, std::size(key_names) + 1> rows;
};

constexpr std::uint8_t free_slot = std::size(key_names);

// The first odd multiplier under which every name lands in a slot of its
// own. A slot counts as taken only when stamped with the current try, so no
// try has to clear the table.
constexpr std::uint64_t find_seed()
{
    std::array<Packed, std::size(key_names)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = pack(key_names[i].name);
    std::array<std::uint32_t, std::size_t{1} << slot_bits> taken{};
    // Neighbouring odd numbers would move the short names' slots hardly at all.
    for (std::uint32_t attempt = 1;; ++attempt) {
        const std::uint64_t seed = (attempt * 0xD1B54A32D192ED03u) | 1;
        bool collided = false;
        for (std::size_t i = 0; i < names.size() && !collided; ++i) {
            std::uint32_t& stamp = taken[slot_of(seed, names[i])];
            collided = stamp == attempt;
            stamp = attempt;
        }
        if (!collided)
            return seed;
    }
}

constexpr NameIndex build_index()
{
    NameIndex index{find_seed(), {}, {}};
    for (auto& r : index.row)
        r = free_slot;
    for (std::size_t i = 0; i < std::size(key_names); ++i) {
        index.rows[i] = {pack(key_names[i].name), key_names[i].code};
        index.row[slot_of(index.seed, index.rows[i].name)] = static_cast<std::uint8_t>(i);
    }
    index.rows[free_slot] = {{}, unknown_key};
    return index;
}

constexpr NameIndex name_index = build_index();

constexpr int lookup(const char* name)
{
    if (name == nullptr)
        return unknown_key;
    Packed p;
    for (std::size_t i = 0; i <= longest_name; ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(name[i]);
        if (byte == 0)
            break;
        if (i == longest_name)
            return unknown_key;
        (i < 8 ? p.low : p.high) |= byte << (8 * (i % 8));
    }
    const Row& row = name_index.rows[name_index.row[slot_of(name_index.seed, p)]];
    return row.name.low == p.low && row.name.high == p.high ? row.code : unknown_key;
}

static_assert(lookup("DELETE") == 46 && lookup("PA1") == 253 && lookup("delete") == unknown_key &&
              lookup("") == unknown_key && lookup("NONCONVERT") == 29 &&
              lookup("NONCONVERTS") == unknown_key);

}  // namespace
}  // namespace glimwerk

GLIMWERK_EXPORT int check(const char* name) { return glimwerk::lookup(name); }
